// Text at every scale of the display: the console pictured by the screenshot
// tool at each QT_SCALE_FACTOR shows its letters grown with the controls, and
// without the dialog face a plain sans face stands in, saying so.

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct ToolRun {
  int status = -1;
  std::string errors;
};

// Runs the screenshot tool into the folder with these extra settings, without
// a shell; its standard error is kept.
ToolRun Screenshot(const QString& folder, const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("QT_SCALE_FACTOR=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string tool = TOLVANE_SCREENSHOT;
  std::string out = folder.toStdString();
  std::string errorsFile = out + "/stderr.txt";
  std::vector<char*> argv{tool.data(), out.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(errorsFile);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

// The ink of the caption "NT Computers" at the console's top left: the box
// around its dark pixels, in pixels of the picture.
QRect CaptionInk(const QImage& picture) {
  QRect region(0, 0, picture.width() / 5, picture.height() / 20);
  QRect ink;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (qGray(picture.pixel(x, y)) < 80) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(TextScale, LettersGrowWithTheScaleFactorLikeTheControls) {
  struct Measure {
    double factor;
    QSize picture;
    QRect ink;
  };
  std::vector<Measure> measures;
  for (double factor : {1.0, 1.25, 1.5, 2.0}) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ToolRun run = Screenshot(folder.path(), {"QT_SCALE_FACTOR=" + std::to_string(factor)});
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(std::string::npos, run.errors.find("tolvane:")) << run.errors;
    QImage picture(folder.path() + "/console.png");
    ASSERT_FALSE(picture.isNull());
    measures.push_back({factor, picture.size(), CaptionInk(picture)});
    ASSERT_FALSE(measures.back().ink.isEmpty()) << factor;
  }
  const Measure& one = measures.front();
  for (const Measure& m : measures) {
    double height = static_cast<double>(m.picture.height()) / one.picture.height();
    double inkWidth = static_cast<double>(m.ink.width()) / one.ink.width();
    double inkHeight = static_cast<double>(m.ink.height()) / one.ink.height();
    std::printf("scale %.2f: console %dx%d, caption ink %dx%d px\n", m.factor, m.picture.width(),
                m.picture.height(), m.ink.width(), m.ink.height());
    EXPECT_NEAR(m.factor, height, 0.02) << "the controls grow with the factor";
    // The letters grow as much (a scalable face draws them when the factor
    // is not 1, a little wider than the classic face).
    EXPECT_GE(inkWidth, m.factor * 0.9) << m.factor;
    EXPECT_LE(inkWidth, m.factor * 1.4) << m.factor;
    EXPECT_GE(inkHeight, m.factor * 0.8) << m.factor;
    EXPECT_LE(inkHeight, m.factor * 1.3) << m.factor;
  }
}

TEST(TextScale, WithoutTheDialogFaceAPlainSansFaceStandsInAndSaysSo) {
  QTemporaryDir folder;
  QTemporaryDir noData;
  ASSERT_TRUE(folder.isValid() && noData.isValid());
  ToolRun run = Screenshot(folder.path(), {"XDG_DATA_DIRS=" + noData.path().toStdString()});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_NE(std::string::npos,
            run.errors.find("tolvane: the dialog font \"MS Sans Serif\" (Debian package "
                            "fonts-wine) is missing; using "))
      << run.errors;
  QImage picture(folder.path() + "/console.png");
  ASSERT_FALSE(picture.isNull());
  EXPECT_FALSE(CaptionInk(picture).isEmpty());
}

}  // namespace
