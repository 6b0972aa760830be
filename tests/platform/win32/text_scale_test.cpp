// SPDX-License-Identifier: GPL-3.0-or-later
// Text at every scale of the display: the screenshot tool's pictures of the
// console and of the Service Info box, at each QT_SCALE_FACTOR, keep their
// templates' sizes in logical pixels, are drawn by the fonts-wine face that
// can draw at that scale, and show every text on the line the template's face
// gives it, whole. Without the dialog face a plain sans face stands in, saying
// so.

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Sizes in failure messages as width by height.
void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << "x" << size.height(); }

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs the screenshot tool into the folder with these extra settings, without
// a shell; its standard output and standard error are kept.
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
  std::string outputFile = out + "/stdout.txt";
  std::string errorsFile = out + "/stderr.txt";
  std::vector<char*> argv{tool.data(), out.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.output = ReadFile(outputFile);
  run.errors = ReadFile(errorsFile);
  return run;
}

// A picture as the tool wrote it and what it said of it.
struct Picture {
  QImage image;
  QSize logical;
  std::string fontFile;
};

// The tool's line for each picture: "wrote FOLDER/NAME: WxH logical, WxH
// pixels, text in FILE".
std::map<std::string, Picture> PicturesOf(const QString& folder, const std::string& output) {
  std::map<std::string, Picture> pictures;
  std::istringstream lines(output);
  std::string line;
  std::string prefix = "wrote " + folder.toStdString() + "/";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::size_t colon = line.find(": ", prefix.size());
    std::size_t font = line.find(", text in ");
    if (colon == std::string::npos || font == std::string::npos) continue;
    std::string name = line.substr(prefix.size(), colon - prefix.size());
    Picture picture;
    int width = 0;
    int height = 0;
    if (std::sscanf(line.c_str() + colon + 2, "%dx%d logical", &width, &height) == 2)
      picture.logical = QSize(width, height);
    picture.fontFile = line.substr(font + std::strlen(", text in "));
    picture.image.load(folder + "/" + QString::fromStdString(name));
    pictures[name] = picture;
  }
  return pictures;
}

// A rectangle of a template in logical pixels: dialog units of the 8-point
// dialog face (6 by 13 pixels a character), rounded as the platform rounds.
QRect FromDialogUnits(int x, int y, int cx, int cy) {
  auto across = [](int units) { return static_cast<int>(std::lround(units * 6 / 4.0)); };
  auto down = [](int units) { return static_cast<int>(std::lround(units * 13 / 8.0)); };
  return QRect(across(x), down(y), across(cx), down(cy));
}

QRect InPixels(const QRect& logical, double factor) {
  return QRect(static_cast<int>(logical.x() * factor), static_cast<int>(logical.y() * factor),
               static_cast<int>(logical.width() * factor),
               static_cast<int>(logical.height() * factor));
}

// The box around the dark pixels of the picture inside the region.
QRect Ink(const QImage& picture, const QRect& region) {
  QRect ink;
  QRect inside = region.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (qGray(picture.pixel(x, y)) < 80) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

// Whether the last letter of the ink stands tall: a letter with an ascender
// reaches into the upper half of the line, an ellipsis' dots do not.
bool EndsInATallLetter(const QImage& picture, const QRect& ink) {
  for (int x = ink.right() - 1; x <= ink.right(); ++x) {
    for (int y = ink.top(); y < ink.top() + ink.height() / 2; ++y) {
      if (qGray(picture.pixel(x, y)) < 80) return true;
    }
  }
  return false;
}

// The top of the first band of the selection's blue in the picture's column,
// or -1.
int SelectionTop(const QImage& picture, int x, int from) {
  for (int y = from; y < picture.height(); ++y) {
    QColor colour = picture.pixelColor(x, y);
    if (colour.blue() > 150 && colour.red() < 100) return y;
  }
  return -1;
}

TEST(TextScale, AtEveryFactorTheDialogsKeepTheirTemplatesAndTheirTextsFit) {
  const std::string fonts = "/usr/share/wine/fonts/";
  struct Case {
    double factor;
    std::string fontFile;
  };
  // The bitmap face draws where it can: at its own size; elsewhere its
  // scalable companion of the same package.
  const std::vector<Case> cases{{1.0, fonts + "ms_sans_serif.ttf"},
                                {1.25, fonts + "tahoma.ttf"},
                                {1.5, fonts + "tahoma.ttf"},
                                {2.0, fonts + "tahoma.ttf"}};
  // Regions of the templates in logical pixels: the console's caption "NT
  // Computers" (its group box's top line), its tree, and the Service Info
  // box's label "Display Name".
  const QRect caption = FromDialogUnits(4, 3, 116, 8);
  const QRect tree = FromDialogUnits(8, 13, 107, 193);
  const QRect displayNameLabel = FromDialogUnits(7, 12, 44, 8);
  // The tree's first row, its right half: the end of "Network Neighborhood".
  const QRect rootEnd(tree.center().x(), tree.top() + 2, tree.width() / 2 - 3, 18);
  // The service list, whose first row is selected in the second picture.
  const QRect list = FromDialogUnits(129, 34, 382, 172);

  QRectF captionAtOne;
  QRectF labelAtOne;
  double firstRowAtOne = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("QT_SCALE_FACTOR=" + std::to_string(c.factor));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ToolRun run = Screenshot(folder.path(), {"QT_SCALE_FACTOR=" + std::to_string(c.factor)});
    ASSERT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(std::string::npos, run.errors.find("tolvane:")) << run.errors;
    std::map<std::string, Picture> pictures = PicturesOf(folder.path(), run.output);
    ASSERT_EQ(3u, pictures.size()) << run.output;
    const Picture& console = pictures["console.png"];
    const Picture& demo = pictures["console-demo.png"];
    const Picture& info = pictures["service-info.png"];

    // The templates' sizes, 523 by 231 and 212 by 158 dialog units.
    EXPECT_EQ(QSize(785, 375), console.logical);
    EXPECT_EQ(QSize(318, 257), info.logical);
    for (const Picture* p : {&console, &info}) {
      EXPECT_NEAR(p->logical.width() * c.factor, p->image.width(), 1.0);
      EXPECT_NEAR(p->logical.height() * c.factor, p->image.height(), 1.0);
      EXPECT_EQ(c.fontFile, p->fontFile);
    }

    // The letters grow with the factor as the controls do, and each text
    // keeps the room the bitmap face gives it at scale 1: about as tall, no
    // wider, and no narrower either ("Display Name" wrapped in its one-line
    // label would show only "Display").
    auto inkInLogicalPixels = [&](const QImage& picture, const QRect& region) {
      QRect ink = Ink(picture, InPixels(region, c.factor));
      return QRectF(ink.x() / c.factor, ink.y() / c.factor, ink.width() / c.factor,
                    ink.height() / c.factor);
    };
    QRectF captionLogical = inkInLogicalPixels(console.image, caption);
    QRectF labelLogical = inkInLogicalPixels(info.image, displayNameLabel);
    ASSERT_FALSE(captionLogical.isEmpty());
    ASSERT_FALSE(labelLogical.isEmpty());
    std::printf(
        "scale %.2f: console %dx%d logical (%dx%d pixels), Service Info %dx%d logical, "
        "\"NT Computers\" %.1fx%.1f, \"Display Name\" %.1fx%.1f logical, in %s\n",
        c.factor, console.logical.width(), console.logical.height(), console.image.width(),
        console.image.height(), info.logical.width(), info.logical.height(), captionLogical.width(),
        captionLogical.height(), labelLogical.width(), labelLogical.height(),
        console.fontFile.c_str());
    if (c.factor == 1.0) {
      captionAtOne = captionLogical;
      labelAtOne = labelLogical;
    }
    for (auto [ink, atOne] :
         {std::pair{captionLogical, captionAtOne}, std::pair{labelLogical, labelAtOne}}) {
      EXPECT_GE(ink.width(), atOne.width() * 0.95);
      EXPECT_LE(ink.width(), atOne.width() + 1.5);
      EXPECT_GE(ink.height(), atOne.height() * 0.8);
      EXPECT_LE(ink.height(), atOne.height() * 1.1);
    }

    // "Network Neighborhood" is shown whole, not cut short with an ellipsis.
    QRect rootInk = Ink(demo.image, InPixels(rootEnd, c.factor));
    ASSERT_FALSE(rootInk.isEmpty());
    EXPECT_TRUE(EndsInATallLetter(demo.image, rootInk));

    // Inside the list too, the headings and rows keep their heights: the
    // first row stands where it does at scale 1.
    QRect listInPixels = InPixels(list, c.factor);
    int top = SelectionTop(demo.image, listInPixels.center().x(), listInPixels.top());
    ASSERT_GE(top, 0);
    double firstRow = top / c.factor - list.top();
    if (c.factor == 1.0) firstRowAtOne = firstRow;
    EXPECT_NEAR(firstRowAtOne, firstRow, 1.0);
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
  std::map<std::string, Picture> pictures = PicturesOf(folder.path(), run.output);
  ASSERT_EQ(1u, pictures.count("console.png")) << run.output;
  EXPECT_FALSE(Ink(pictures["console.png"].image, FromDialogUnits(4, 3, 116, 8)).isEmpty());
  EXPECT_EQ(std::string::npos, pictures["console.png"].fontFile.find("/wine/"));
}

}  // namespace
