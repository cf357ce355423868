// The two questions a user of a Linux program asks it first, answered before
// anything starts: --help (usage and what this copy carries) and --version.
// Any other argument is ignored, as the program has always done.
#pragma once

#include <windows.h>

#include <libtorrent/entry.hpp>

#include <string>

enum CommandLineRequest { CMDLINE_NONE, CMDLINE_HELP, CMDLINE_VERSION };

// --help wins over --version wherever either stands among the words.
CommandLineRequest ReadCommandLine(LPCSTR commandLine);

// The usage and what the decoded package carries; `torrent` is null when the
// program carries no package it would accept.
std::string HelpText(const libtorrent::entry* torrent);
std::string VersionText();

// Prints the answer to --help or --version and answers true: the program then
// ends with exit code 0. False when the command line asks neither.
bool AnswerCommandLine(LPCSTR commandLine);
