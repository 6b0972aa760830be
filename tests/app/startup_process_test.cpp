// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a process: on the simulated platform it does not start with
// a network file it cannot read, and says where the file is wrong.

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the built program as a child process and checks its exit code and what it wrote to standard
// error. RunProgram does the whole round: it hands over the network file's path in the
// environment, blocks until the child ends and returns both results in an Outcome. The tests pass
// a file with a bad value and a path with no file, and expect exit code 2 and a message that names
// the file.
extern char** environ;

namespace {

struct Outcome {
  // Stays -1 if the program could not be spawned or was ended by a signal, so neither can pass for
  // the expected 2.
  int exitCode = -1;
  std::string errors;
};

Outcome RunProgram(const std::string& networkFile) {
  // Each test writes its own file: the tests may run at the same time.
  std::string errorsPath =
      ::testing::TempDir() + "/tolvane-errors-" + std::to_string(getpid()) + ".txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // This is the child's entire environment; nothing is inherited from the test process. The
  // offscreen platform lets Qt start without a display.
  std::vector<std::string> env = {"TOLVANE_SIMULATED_NETWORK=" + networkFile,
                                  "QT_QPA_PLATFORM=offscreen"};
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = TOLVANE_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) return outcome;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  std::ifstream errors(errorsPath);
  outcome.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
  return outcome;
}

TEST(ProgramStart, ABadNetworkFileStopsTheProgramNamingLineAndField) {
  std::string path = ::testing::TempDir() + "/bad-network.json";
  {
    // The scope closes the file, which flushes it, before the program reads it.
    std::ofstream file(path);
    file << "{\n  \"computers\": [\n    {\"name\": \"ALDER\", \"services\": [{\"name\": \"X\", "
            "\"state\": \"asleep\"}]}\n  ]\n}\n";
  }
  Outcome outcome = RunProgram(path);
  EXPECT_EQ(2, outcome.exitCode);
  EXPECT_NE(std::string::npos, outcome.errors.find("bad-network.json:3:")) << outcome.errors;
  EXPECT_NE(std::string::npos, outcome.errors.find("state")) << outcome.errors;
}

TEST(ProgramStart, AMissingNetworkFileStopsTheProgram) {
  Outcome outcome = RunProgram(::testing::TempDir() + "/no-such-network.json");
  EXPECT_EQ(2, outcome.exitCode);
  EXPECT_NE(std::string::npos, outcome.errors.find("no-such-network.json")) << outcome.errors;
}

}  // namespace
