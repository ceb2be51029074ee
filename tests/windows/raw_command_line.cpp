// Starts the command line held in the environment variable
// MEBRA_COMMAND_LINE exactly as written and returns the program's exit code.
// wine quotes and escapes the words that it is given; through this a test
// decides every character of the raw command line a program receives.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main() {
  static wchar_t line[32768];
  const DWORD length = ::GetEnvironmentVariableW(L"MEBRA_COMMAND_LINE", line,
                                                 sizeof line / sizeof line[0]);
  if (length == 0 || length >= sizeof line / sizeof line[0]) return 125;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return 126;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 127;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
