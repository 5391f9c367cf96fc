#pragma once
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

// Crash reports. When the program dies of a fatal signal (SIGSEGV, SIGABRT,
// SIGFPE, SIGILL, SIGBUS) a short plain-text report is appended to
// "crash.txt" in the user-data folder: the signal, the address it happened at
// and (for a memory fault the processor reported) the touched address, the
// time, the text of an exception nobody caught, and the crashing thread's
// stack with the program's own frames named, so a crash can be placed in a
// build without a debugger. The process then dies of the same signal as it
// would have. The file keeps the newest whole reports within about 64 KB; a
// link, a pipe or a device in its place gets no report.
namespace qrl {

// The report's file name in the user-data folder.
inline constexpr const char* kCrashReportName = "crash.txt";

// Installs the handler for the five fatal signals, to append reports to
// reportFile (normally UserDataDir() / kCrashReportName). Everything the
// handler needs is prepared here: the path in a fixed buffer, the executable's
// symbol table mapped into memory, an alternate signal stack for this thread
// (so a stack overflow on it is reported too), the unwinder loaded and a
// terminate handler that notes an uncaught exception's text. The file
// itself is only made at a crash, readable by its owner only. Returns false with
// a sentence in error when the path is too long or a handler could not be set;
// calling it again replaces the path.
bool InstallCrashHandler(const std::filesystem::path& reportFile, std::string& error);

// Names a function the handler calls before it writes the report (null: none),
// which must be safe in a signal handler (the settings writer's wait for what
// it was handed, SettingsWriter::WaitAtCrash).
void SetBeforeCrashReport(void (*hook)());

// The signal handler (for sigaction with SA_SIGINFO). It writes the report using
// only memory prepared at installation and system calls, then lets the signal
// end the process. A crash while a report is being written ends the process at
// once; a crash on a second thread waits for the first report.
void CrashHandler(int signal, siginfo_t* info, void* context);

// Writes value to the open file as upper-case hexadecimal digits without
// leading zeros ("0" for zero; at most 16 digits). Safe in a signal handler.
void WriteCrashHex(int fd, uint64_t value);

}  // namespace qrl
