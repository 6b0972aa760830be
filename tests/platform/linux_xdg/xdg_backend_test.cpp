// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's opener and default programs, against a private XDG tree with
// desktop entries whose program is a small script that records how it was
// started.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/base/trace.h"
#include "platform/linux/xdg/apps.h"
#include "platform/linux/xdg/xdg.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Records "$0" and its arguments, NUL-separated, and its pid; then stays
// running when TOLVANE_TEST_LINGER is set.
constexpr char kRecorder[] = R"(#!/bin/sh
out="$TOLVANE_TEST_RECORD"
printf '%s\0' "$0" "$@" > "$out.tmp" && mv "$out.tmp" "$out"
printf '%s' "$$" > "$out.pid.tmp" && mv "$out.pid.tmp" "$out.pid"
if [ -n "$TOLVANE_TEST_LINGER" ]; then exec sleep 300; fi
)";

// A private XDG tree for the life of one object: the XDG settings and PATH
// point into it and are restored afterwards.
class XdgTree {
 public:
  // Builds the directory tree first, then points the environment into it. Each change goes through
  // Set, which notes the former value, so the destructor can undo it. Objects that read these
  // variables must be built after this one.
  XdgTree() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/tolvane-xdg-XXXXXX";
    const char* made = mkdtemp(pattern);
    // A non-fatal failure is used because the ASSERT macros return from the enclosing function,
    // which a constructor does not allow.
    if (made == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    m_root = made != nullptr ? made : "/nonexistent";
    for (const char* dir : {"config", "etc-xdg", "data/applications", "share1/applications",
                            "share2/applications", "bin", "out", "files"}) {
      fs::create_directories(Path(dir));
    }
    const char* path = std::getenv("PATH");
    Set("XDG_CONFIG_HOME", Path("config"));
    Set("XDG_CONFIG_DIRS", Path("etc-xdg"));
    Set("XDG_DATA_HOME", Path("data"));
    Set("XDG_DATA_DIRS", Path("share1") + ":" + Path("share2"));
    // Cleared so that the desktop session running the tests cannot bring a list of its own into
    // the look-up. Cases that need a desktop name set it again later.
    Set("XDG_CURRENT_DESKTOP", std::nullopt);
    Set("TOLVANE_TEST_LINGER", std::nullopt);
    // The private bin comes first, so a bare "rec" finds the recorder. The former PATH stays
    // behind it because the recorder script itself needs mv and sleep.
    Set("PATH", Path("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    Write("bin/rec", kRecorder, 0755);
  }
  // Restores the newest change first. A name may have been set twice: XDG_CURRENT_DESKTOP is unset
  // by the constructor and may then be set by a test, which saves "unset" after the original
  // value. Going backwards applies "unset" first and the original last; going forwards would leave
  // the variable unset.
  ~XdgTree() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    // The overload with an error code does not throw for file system errors, which matters in a
    // destructor.
    std::error_code error;
    fs::remove_all(m_root, error);
  }
  // A copy would restore the environment and delete the same directory a second time.
  XdgTree(const XdgTree&) = delete;
  XdgTree& operator=(const XdgTree&) = delete;

  std::string Path(const std::string& relative) const { return m_root + "/" + relative; }

  // Sets a variable, or unsets it when value is nullopt. The former value is copied into a string
  // before setenv or unsetenv runs, since the pointer from getenv may not survive either of them.
  // An unset variable is saved as nullopt, which keeps it apart from one that was set but empty.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  // Writes a file under the root, replacing earlier content and creating the folders on its way.
  void Write(const std::string& relative, const std::string& content, mode_t mode = 0644) const {
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the content is
    // complete before the mode changes and before anything tries to execute the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    // The mode is set explicitly because a newly created file gets no execute bits from the
    // stream, and its other bits depend on the umask.
    chmod(path.c_str(), mode);
  }

  // A desktop entry under relative (e.g. "share1/applications/web.desktop").
  void App(const std::string& relative, const std::string& exec, const std::string& mimeTypes = "",
           const std::string& extra = "") const {
    // The text in extra lands in the same [Desktop Entry] group, after MimeType, so it must
    // consist of whole lines with their own line ends. The fixed name "Test App" is what a %c in
    // exec expands to.
    Write(relative, "[Desktop Entry]\nType=Application\nName=Test App\nExec=" + exec +
                        "\nMimeType=" + mimeTypes + "\n" + extra);
  }

  // Where the next started recorder writes; any earlier record is removed.
  std::string NewRecord() {
    // The counter rises before use, giving out/record1, then out/record2, so two starts within one
    // tree do not share a file. Call this before starting the program: the recorder learns the
    // path from the environment it inherits.
    const std::string path = Path("out/record" + std::to_string(++m_records));
    setenv("TOLVANE_TEST_RECORD", path.c_str(), 1);
    return path;
  }

 private:
  std::string m_root;
  // Former values in the order of the changes, with nullopt for a variable that was not set. The
  // same name may occur more than once.
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  int m_records = 0;
};

// The recorded argument vector ("$0" first), once the recorder has run.
std::optional<Args> WaitForRecord(const std::string& path) {
  // The program runs detached, so its end cannot be waited for and its files are polled instead.
  // After 20 seconds the result is nullopt, which callers treat as "did not run".
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // The pid file is the signal, not the record. The recorder renames the finished record into
    // place first and the pid file second, so once the pid file exists both can be read whole.
    if (access((path + ".pid").c_str(), F_OK) == 0) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      Args args;
      // Each argument ends with a NUL, so the last one adds no empty element: "rec", NUL, "--web",
      // NUL gives two items. An argument that is itself empty is kept as an empty string.
      std::string item;
      while (std::getline(text, item, '\0')) args.push_back(item);
      return args;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Returns the whole file, or an empty string when it cannot be opened. A caller that parses the
// result has to wait for the file first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ------------------------------------------------------------ resolution

struct ResolutionCase {
  const char* what;
  // Paths are relative to the root of the tree.
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  // With nullptr the variable stays unset, as XdgTree leaves it.
  const char* desktop;                                     // XDG_CURRENT_DESKTOP, or nullptr
  const char* expected;  // the id chosen for text/html, "" for none
};

// Produces the content XdgTree::App would write, but as a string, so that a case table can hold it
// before any tree exists. Without types the entry claims nothing and can only be chosen through a
// list.
std::string Entry(const std::string& exec, const std::string& types = "",
                  const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=N\nExec=" + exec + "\nMimeType=" + types + "\n" +
         extra;
}

// Several ids are separated by semicolons and are tried from left to right.
std::string Defaults(const std::string& ids) {
  return "[Default Applications]\ntext/html=" + ids + "\n";
}

// Each case lays out entries and lists, then asks for the handler of text/html. Most entries that
// compete through lists claim no type themselves, so the answer shows which list decided.
TEST(XdgDefaults, FollowTheDesktopsOrderOfLookUp) {
  const std::string a = "share1/applications/a.desktop";
  const std::string b = "share1/applications/b.desktop";
  const std::string claims = "text/html;";
  const ResolutionCase cases[] = {
      {"the user's default beats the system's",
       {{a, Entry("rec %u")},
        {b, Entry("rec %u")},
        {"share1/applications/mimeapps.list", Defaults("a.desktop")},
        {"config/mimeapps.list", Defaults("b.desktop")}},
       nullptr,
       "b.desktop"},
      {"the config dirs come before the data home",
       {{a, Entry("rec %u")},
        {b, Entry("rec %u")},
        {"data/applications/mimeapps.list", Defaults("b.desktop")},
        {"etc-xdg/mimeapps.list", Defaults("a.desktop")}},
       nullptr,
       "a.desktop"},
      {"a default that is not installed is passed over",
       {{b, Entry("rec %u")}, {"config/mimeapps.list", Defaults("gone.desktop;b.desktop;")}},
       nullptr,
       "b.desktop"},
      {"the desktop's own list comes first",
       {{a, Entry("rec %u")},
        {b, Entry("rec %u")},
        {"config/mimeapps.list", Defaults("b.desktop")},
        {"config/tolvanedesk-mimeapps.list", Defaults("a.desktop")}},
       "Other:TolvaneDesk",
       "a.desktop"},
      {"an added association beats an entry's own claim",
       {{a, Entry("rec %u")},
        {b, Entry("rec %u", claims)},
        {"share2/applications/mimeapps.list", "[Added Associations]\ntext/html=a.desktop;\n"}},
       nullptr,
       "a.desktop"},
      {"without lists, the entries of the data home claim first",
       {{a, Entry("rec %u", claims)}, {"data/applications/c.desktop", Entry("rec %u", claims)}},
       nullptr,
       "c.desktop"},
      {"a removed association is not used",
       {{a, Entry("rec %u", claims)},
        {b, Entry("rec %u", claims)},
        {"config/mimeapps.list", "[Removed Associations]\ntext/html=a.desktop;\n"}},
       nullptr,
       "b.desktop"},
      {"a hidden entry hides the system's entry of that id",
       {{a, Entry("rec %u", claims)},
        {b, Entry("rec %u", claims)},
        {"data/applications/a.desktop", Entry("rec %u", claims, "Hidden=true\n")},
        {"config/mimeapps.list", Defaults("a.desktop")}},
       nullptr,
       "b.desktop"},
      {"an entry whose TryExec is missing is not installed",
       {{a, Entry("rec %u", claims, "TryExec=/nonexistent/prog\n")}, {b, Entry("rec %u", claims)}},
       nullptr,
       "b.desktop"},
      {"an entry whose program is missing is not installed",
       {{a, Entry("tolvane-no-such-program %u", claims)}, {b, Entry("rec %u", claims)}},
       nullptr,
       "b.desktop"},
      {"an entry with a field code inside quotes is not used",
       {{a, Entry("rec \"%u\"", claims)}, {b, Entry("rec %u", claims)}},
       nullptr,
       "b.desktop"},
      {"entries in sub-folders have ids with dashes",
       {{"share2/applications/vendor/web.desktop", Entry("rec %u")},
        {"config/mimeapps.list", Defaults("vendor-web.desktop")}},
       nullptr,
       "vendor-web.desktop"},
      {"nothing claims the type", {{a, Entry("rec %u", "text/plain;")}}, nullptr, ""},
  };
  for (const ResolutionCase& c : cases) {
    // A fresh tree for each case keeps the files and the desktop name of one case out of the next.
    XdgTree tree;
    for (const auto& [path, content] : c.files) tree.Write(path, content);
    if (c.desktop) tree.Set("XDG_CURRENT_DESKTOP", c.desktop);
    // Built only after the files and variables are in place, because the directories are taken
    // from the environment here.
    tolvane::xdg::AppDatabase apps(tolvane::xdg::BaseDirs::FromEnvironment());
    std::optional<tolvane::xdg::DesktopEntry> found = apps.DefaultFor({"text/html"});
    EXPECT_EQ(found ? found->id : std::string{}, c.expected) << c.what;
  }
}

// A list that is no file (a FIFO, which would wait for a writer; a device,
// which would fill memory; a file past the bound) is passed over as a
// missing one would be, and the trace channel names it: the other lists
// still count.
TEST(XdgDefaults, AListThatIsNoFileIsPassedOver) {
  // Each kind of unusable list sits in the user's config directory, ahead of the usable one in
  // etc-xdg that names a.desktop. Getting a.desktop therefore shows that the search went on.
  for (const char* kind : {"fifo", "device", "huge"}) {
    XdgTree tree;
    tree.Write("share1/applications/a.desktop", Entry("rec %u"));
    tree.Write("share1/applications/b.desktop", Entry("rec %u"));
    tree.Write("etc-xdg/mimeapps.list", Defaults("a.desktop"));
    const std::string list = tree.Path("config/mimeapps.list");
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    } else if (std::string(kind) == "device") {
      ASSERT_EQ(symlink("/dev/zero", list.c_str()), 0);
    } else {
      // The list starts with a well-formed default for b.desktop, followed by 2u << 20 = 2097152
      // filler characters. Reading just the beginning of the file would choose b.desktop and fail
      // the test, so the file has to be dropped as a whole.
      tree.Write("config/mimeapps.list", Defaults("b.desktop") + std::string(2u << 20, '#') + "\n");
    }
    tolvane::trace::Configure("xdg");
    testing::internal::CaptureStderr();
    tolvane::xdg::AppDatabase apps(tolvane::xdg::BaseDirs::FromEnvironment());
    std::optional<tolvane::xdg::DesktopEntry> found = apps.DefaultFor({"text/html"});
    // The capture ends before the checks, so their own messages are not swallowed and only the
    // output of building the database and looking up is searched.
    const std::string traced = testing::internal::GetCapturedStderr();
    tolvane::trace::Configure("");
    EXPECT_EQ(found ? found->id : std::string{}, "a.desktop") << kind;
    EXPECT_NE(traced.find(list), std::string::npos) << kind << ": " << traced;
  }
}

// ------------------------------------------------------------ opening

class XdgShell : public testing::Test {
 protected:
  // Each entry passes an option of its own, such as --web or --doc, so the recorded arguments tell
  // which handler ran. The backend is made last, when the environment and the files are ready.
  void SetUp() override {
    m_tree.App("share1/applications/web.desktop", "rec --web %u", "x-scheme-handler/http;");
    m_tree.App("share1/applications/html.desktop", "rec --html %u", "text/html;");
    m_tree.App("share1/applications/mail.desktop", "rec --mail %u", "x-scheme-handler/mailto;");
    m_tree.App("share2/applications/custom.desktop", "rec --custom %u",
               "x-scheme-handler/tlv-custom;");
    // Covers field codes that do not stand alone as one word for one value: %c becomes the single
    // argument "Test App", %i becomes the two arguments --icon and doc-icon, and %f is replaced
    // inside the word --file=%f.
    m_tree.App("share2/applications/doc.desktop", "rec --doc --name %c %i --file=%f",
               "application/x-tolvane-doc;", "Icon=doc-icon\n");
    m_tree.App("share2/applications/text.desktop", "rec --text %f", "text/plain;");
    // Gives text/html a default as well, so that the https case can show the http handler being
    // preferred to it.
    m_tree.Write("config/mimeapps.list", "[Default Applications]\ntext/html=html.desktop\n");
    // Each line holds a weight, a type and a file name pattern. The lower-case pattern *.tlvdoc
    // must also match UPPER.TLVDOC.
    m_tree.Write("share1/mime/globs2",
                 "50:application/x-tolvane-doc:*.tlvdoc\n"
                 "50:application/x-tolvane-sub:*.tlvsub\n"
                 "50:application/x-tolvane-bin:*.tlvbin\n");
    // The subclass comes first and its parent second. No entry claims the subclass, so x.tlvsub
    // can only open through the parent.
    m_tree.Write("share1/mime/subclasses", "application/x-tolvane-sub application/x-tolvane-doc\n");
    for (const char* name :
         {"a b.tlvdoc", "UPPER.TLVDOC", "x.tlvsub", "notes.zzz", "-dash.tlvdoc"}) {
      m_tree.Write(std::string("files/") + name, "some text\n");
    }
    // The length is given because the bytes contain NULs, at which a plain literal would be cut.
    // The literal is split after \x7f because the E of ELF is a hexadecimal digit and would
    // otherwise join the escape. With neither a matching pattern nor text content, the file finds
    // no handler.
    m_tree.Write("files/blob.tlvunknown", std::string("\x7f"
                                                      "ELF\0\0\1",
                                                      7));
    m_shell = tolvane::xdg::MakeShellBackend();
  }

  // Declared before the backend, so it is destroyed after it: the backend is released while its
  // directories and variables still exist.
  XdgTree m_tree;
  std::shared_ptr<tolvane::backend::ShellBackend> m_shell;
};

// Checks the complete argument vector for every target. The space in "a b.tlvdoc" and in the http
// address must not split the argument, and the %20 of a file address must arrive decoded as a
// space in a plain path.
TEST_F(XdgShell, OpensEachTargetWithItsHandlerAsOneArgument) {
  const std::string files = m_tree.Path("files");
  const struct {
    std::string target;
    Args expected;  // after "$0"
  } cases[] = {
      {"http://example.test/a b?x=1", {"--web", "http://example.test/a b?x=1"}},
      // https falls back to the http handler, and that to text/html.
      {"https://example.test/", {"--web", "https://example.test/"}},
      {"mailto:someone@example.test?subject=Hi there",
       {"--mail", "mailto:someone@example.test?subject=Hi there"}},
      {"tlv-custom:thing", {"--custom", "tlv-custom:thing"}},
      {files + "/a b.tlvdoc",
       {"--doc", "--name", "Test App", "--icon", "doc-icon", "--file=" + files + "/a b.tlvdoc"}},
      {"file://" + files + "/a%20b.tlvdoc",
       {"--doc", "--name", "Test App", "--icon", "doc-icon", "--file=" + files + "/a b.tlvdoc"}},
      {files + "/UPPER.TLVDOC",
       {"--doc", "--name", "Test App", "--icon", "doc-icon", "--file=" + files + "/UPPER.TLVDOC"}},
      // A subclass falls back to its parent's handler, unknown text to
      // text/plain's.
      {files + "/x.tlvsub",
       {"--doc", "--name", "Test App", "--icon", "doc-icon", "--file=" + files + "/x.tlvsub"}},
      {files + "/notes.zzz", {"--text", files + "/notes.zzz"}},
  };
  for (const auto& c : cases) {
    const std::string record = m_tree.NewRecord();
    // Results above 32 mean that the program was started, as with the Windows ShellExecute call;
    // lower ones are error codes.
    EXPECT_GT(m_shell->Execute("open", c.target, 5), 32) << c.target;
    std::optional<Args> args = WaitForRecord(record);
    ASSERT_TRUE(args) << c.target << ": the handler did not run";
    ASSERT_FALSE(args->empty());
    // The entries say just "rec". The script sees the path it was executed by as "$0", so this
    // confirms that the name was resolved to the private bin directory.
    EXPECT_EQ(args->front(), m_tree.Path("bin/rec"));
    EXPECT_EQ(Args(args->begin() + 1, args->end()), c.expected) << c.target;
  }

  // A relative path reaches the handler as an absolute one, so that a name
  // starting with '-' is never taken for an option.
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. It is put back before the first check, so
  // a failing assertion cannot leave later tests in a folder that is about to be deleted.
  fs::current_path(files);
  const std::string record = m_tree.NewRecord();
  const int result = m_shell->Execute("open", "-dash.tlvdoc", 5);
  fs::current_path(before);
  EXPECT_GT(result, 32);
  std::optional<Args> args = WaitForRecord(record);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->back(), "--file=" + files + "/-dash.tlvdoc");
}

// A missing file gives 2, but a missing folder on the way to it gives 3, as does a file address
// that names another host. Targets without a handler give 31, and so does a verb other than
// "open", even for an http address that has a handler.
TEST_F(XdgShell, TellsWhyATargetCannotBeOpened) {
  const std::string files = m_tree.Path("files");
  const struct {
    std::string verb, target;
    int expected;
  } cases[] = {
      {"open", files + "/missing.tlvdoc", 2},
      {"open", "file://" + files + "/missing.tlvdoc", 2},
      {"open", files + "/no-folder/a.tlvdoc", 3},
      {"open", "file://elsewhere.test/a.tlvdoc", 3},
      {"open", "", 2},
      {"open", "gopher://example.test/", 31},
      {"open", files + "/blob.tlvunknown", 31},
      {"print", "http://example.test/", 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_shell->Execute(c.verb, c.target, 5), c.expected) << c.verb << " " << c.target;
  }
}

// Needs a process that does not adopt orphans. A detached program loses its parent, and a
// subreaper would receive it as a child, which would spoil the waitpid check below.
TEST_F(XdgShell, StartsTheProgramDetachedAndLeavesNoChild) {
  int subreaper = 0;
  prctl(PR_GET_CHILD_SUBREAPER, &subreaper);
  if (subreaper != 0) {
    GTEST_SKIP() << "this test process adopts orphans, so a started program "
                    "would become its child";
  }
  // Keeps the recorder alive after it has written its files. It uses exec for the sleep, so the
  // pid it recorded stays the pid of the running program.
  m_tree.Set("TOLVANE_TEST_LINGER", "1");
  const std::string record = m_tree.NewRecord();
  EXPECT_GT(m_shell->Execute("open", "http://example.test/", 5), 32);
  ASSERT_TRUE(WaitForRecord(record));
  const pid_t pid = std::stoi(ReadFile(record + ".pid"));

  // Execute came back while the program still runs, in a session of its own
  // with nothing to read, and this process has no child to reap.
  EXPECT_EQ(kill(pid, 0), 0) << "the program is no longer running";
  // Cleared so that ECHILD below can only come from waitpid.
  errno = 0;
  // With WNOHANG a running child would give 0 and a finished, unreaped one its pid. Only a process
  // without children gets -1 and ECHILD, so this also catches a helper process left behind as a
  // zombie.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_NE(getsid(pid), getsid(0));
  std::error_code error;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", error), "/dev/null");
  // The program would otherwise sleep for 300 seconds beyond the test. It is no child of this
  // process, so there is nothing to reap.
  kill(pid, SIGKILL);
}

// A started program gives 42. A name found nowhere gives 2, a missing folder in a path 3, a file
// without execute permission or a directory 5, and an empty vector 2. A bare name that is found on
// PATH but cannot be executed gives 5, not 2.
TEST_F(XdgShell, SpawnStartsProgramsByPathOrOnPath) {
  const std::string bin = m_tree.Path("bin");
  // Executable by its mode but without a "#!" line, so exec itself has to refuse it. The execvp
  // family would pass such a file to a shell.
  m_tree.Write("bin/plain-text", "not a program\n", 0755);
  m_tree.Write("bin/not-executable", "#!/bin/sh\n", 0644);
  fs::create_directories(m_tree.Path("bin/folder"));
  const struct {
    Args argv;
    unsigned expected;
  } cases[] = {
      {{"rec", "a b", "c"}, 42},
      {{bin + "/rec", "x"}, 42},
      {{"tolvane-no-such-program"}, 2},
      {{bin + "/missing"}, 2},
      {{bin + "/no-folder/rec"}, 3},
      {{bin + "/not-executable"}, 5},
      {{"not-executable"}, 5},
      {{bin + "/folder"}, 5},
      // exec refuses a file that is no program; it is never handed to a
      // command interpreter instead.
      {{bin + "/plain-text"}, 11},
      {{}, 2},
  };
  for (const auto& c : cases) {
    const std::string record = m_tree.NewRecord();
    // The vector may be empty, so its first element is read only after a check.
    const std::string shown = c.argv.empty() ? "(none)" : c.argv[0];
    EXPECT_EQ(m_shell->Spawn(c.argv, 5), c.expected) << shown;
    // Nothing was started for an error result, and waiting for a record would use up the full 20
    // seconds.
    if (c.expected <= 31) continue;
    std::optional<Args> args = WaitForRecord(record);
    ASSERT_TRUE(args) << shown;
    EXPECT_EQ(args->front(), bin + "/rec");
    // The program chooses its own "$0", so only the arguments after it are compared: "a b" must
    // still be one argument.
    EXPECT_EQ(Args(args->begin() + 1, args->end()), Args(c.argv.begin() + 1, c.argv.end()));
  }
}

// ------------------------------------------------------------ registry

TEST(XdgRegistry, AnswersTheHtmlTypeAndItsOpenCommand) {
  XdgTree tree;
  // The folder name contains a space and is not on PATH, so the program is reachable only by its
  // full path and the command has to keep its quotes.
  tree.Write("bin dir/rec", kRecorder, 0755);
  tree.App("share1/applications/web-view.desktop",
           "\"" + tree.Path("bin dir/rec") + "\" --new %u --later", "text/html;");
  tree.App("share1/applications/other.desktop", "rec %u", "text/plain;");
  auto registry = tolvane::xdg::MakeRegistryBackend();
  using Value = std::optional<std::optional<std::string>>;
  // The field code %u turns into a quoted "%1", while the words around it, including --later
  // behind it, keep their places.
  const std::string command = "\"" + tree.Path("bin dir/rec") + "\" --new \"%1\" --later";
  const struct {
    const char* root;
    std::string path;
    // The outer optional tells whether the key exists, the inner one holds its value.
    // std::in_place fills the outer one and hands the text to the inner one; a plain std::nullopt
    // leaves the outer one empty.
    Value expected;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", ".htm", Value(std::in_place, "web-view")},
      {"HKEY_CLASSES_ROOT", ".HTM", Value(std::in_place, "web-view")},
      {"HKEY_CLASSES_ROOT", "web-view\\shell\\open\\command", Value(std::in_place, command)},
      {"HKEY_CLASSES_ROOT", "WEB-VIEW\\Shell\\Open\\Command", Value(std::in_place, command)},
      {"HKEY_CLASSES_ROOT", "other\\shell\\open\\command", std::nullopt},
      {"HKEY_CLASSES_ROOT", ".html", std::nullopt},
      {"HKEY_CLASSES_ROOT", "web-view", std::nullopt},
      {"HKEY_LOCAL_MACHINE", ".htm", std::nullopt},
  };
  for (const auto& c : cases) {
    // Key paths match regardless of case. Only .htm and the open command of the text/html handler
    // answer: .html, the bare program key, another entry's command and another root do not exist.
    EXPECT_EQ(registry->DefaultValue(c.root, c.path), c.expected) << c.root << "\\" << c.path;
  }

  // The fallback that reads these keys cuts the command before the quoted
  // placeholder and appends the target; the program must still start.
  auto shell = tolvane::xdg::MakeShellBackend();
  const std::string record = tree.NewRecord();
  // These are the words left after cutting at the placeholder: --new stays, --later is lost, and
  // the target takes the end.
  EXPECT_EQ(shell->Spawn({tree.Path("bin dir/rec"), "--new", "http://x/"}, 5), 42u);
  std::optional<Args> args = WaitForRecord(record);
  ASSERT_TRUE(args);
  EXPECT_EQ(Args(args->begin() + 1, args->end()), (Args{"--new", "http://x/"}));
}

// An installed entry for another type must not appear in its place: neither the extension key nor
// that entry's own command key exists.
TEST(XdgRegistry, WithoutAnHtmlHandlerNoKeyExists) {
  XdgTree tree;
  tree.App("share1/applications/other.desktop", "rec %u", "text/plain;");
  auto registry = tolvane::xdg::MakeRegistryBackend();
  EXPECT_EQ(registry->DefaultValue("HKEY_CLASSES_ROOT", ".htm"), std::nullopt);
  EXPECT_EQ(registry->DefaultValue("HKEY_CLASSES_ROOT", "other\\shell\\open\\command"),
            std::nullopt);
}

}  // namespace
