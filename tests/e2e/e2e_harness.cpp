/*
 * Forks the program under test with its stdout and stderr on two pipes, drains them, and turns the
 * exit status into a RunResult. launch() and collect() do the work on a Launched handle. start()
 * and finish() wrap them around one run kept in the fixture's members, and runMebra() joins those
 * two. The file helpers fill and read the temp directory that the child makes its working
 * directory.
 */
#include "e2e/e2e_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace mebra {

E2eTest::Launched E2eTest::launch(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  Launched run;
  EXPECT_FALSE(dir_.path().empty());
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  run.pid = fork();
  EXPECT_GE(run.pid, 0);
  if (run.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    // Groups go first and the user last: after setuid() the process may no longer change its
    // groups. Failure exits with 126, a failed chdir or exec with 127, so both reach the test as
    // exit codes.
    if (unprivileged_ && geteuid() == 0) {
      constexpr gid_t kNogroup = 65534;
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 ||
          setuid(kNobody) != 0) {
        _exit(126);
      }
    }
    unsetenv("LANG");
    unsetenv("LC_CTYPE");
    unsetenv("LC_ALL");
    // putenv() keeps the pointer itself, so the strings must live until execvp() copies them.
    for (const std::string& setting : env)
      putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    static char program[] = MEBRA_BINARY;
#if defined(MEBRA_EMULATOR)
    // A cross build: the binary runs under the emulator.
    static char emulator[] = MEBRA_EMULATOR;
    argv.push_back(emulator);
#endif
    argv.push_back(program);
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or collect() would never read end of file.
  close(out[1]);
  close(err[1]);
  run.outFd = out[0];
  run.errFd = err[0];
  return run;
}

RunResult E2eTest::collect(Launched& run) {
  RunResult result;
  // Read both pipes as they fill, so a chatty run cannot block on one.
  pollfd fds[2] = {{run.outFd, POLLIN, 0}, {run.errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      // A closed pipe may report only POLLHUP, so any event leads to read(), which then returns 0.
      // poll() ignores the entries set to -1.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      } else {
        (k == 0 ? result.out : result.err)
            .append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(run.pid, &status, 0);
  // A child killed by a signal keeps exitCode at -1.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  run = Launched{};
  return result;
}

void E2eTest::start(const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
  Launched run = launch(args, env);
  pid_ = run.pid;
  outFd_ = run.outFd;
  errFd_ = run.errFd;
}

RunResult E2eTest::finish() {
  Launched run{pid_, outFd_, errFd_};
  pid_ = -1;
  return collect(run);
}

RunResult E2eTest::runMebra(const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  start(args, env);
  // Without a child, collect() would poll two negative descriptors with no timeout and never
  // return.
  if (pid_ < 0) return RunResult{};
  return finish();
}

void E2eTest::put(const std::string& relative, const std::string& bytes) {
  ASSERT_TRUE(dir_.writeFile(relative, bytes)) << relative;
}

std::string E2eTest::get(const std::string& relative) {
  auto bytes = dir_.readFile(relative);
  EXPECT_TRUE(bytes.has_value()) << "missing: " << relative;
  return bytes.value_or("");
}

std::string E2eTest::fixture(const std::string& relative) {
  std::ifstream in(
      std::string(MEBRA_SOURCE_DIR) + "/tests/e2e/fixtures/" + relative,
      std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture: " << relative;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void E2eTest::putFixture(const std::string& relative, const std::string& as) {
  std::string name = as;
  // "sessions/a.log" gives "a.log"; without a slash, npos + 1 wraps to 0 and the whole name stays.
  if (name.empty()) name = relative.substr(relative.rfind('/') + 1);
  put(name, fixture(relative));
}

}  // namespace mebra
