// A loadable module for the module tests: one export.
extern "C" int QuillowTestAnswer() { return 42; }
