// A module that is no in-process server: it has no DllGetClassObject.
extern "C" int TestNoExportValue() { return 1; }
