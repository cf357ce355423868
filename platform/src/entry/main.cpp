// The layer's process entry: a Win32 program starts at WinMain.
#include <windows.h>

#include "kernel/certificates.h"

#include <signal.h>

#include <string>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

int main(int argc, char** argv) {
  // A Win32 process writing to a pipe whose reader went away gets an error
  // back; it is not ended. (Output through `| head` must not cut a download
  // short of its resume data.)
  signal(SIGPIPE, SIG_IGN);
  platform::UseMachineCertificates();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
