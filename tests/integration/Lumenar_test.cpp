// The editor as a whole program on the example diagram, under the test
// program's own X server: driven by real input events (xdotool) and looked
// at in screenshots of the screen (xwd, converted by ImageMagick).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/editor/XServer.h"
#include "tests/support/TestEnv.h"

#ifdef VELL_LUMENAR

namespace {

const std::string kLumenar = VELL_LUMENAR;

// The build tree's installation root: <build>/vell next to <build>/editor.
std::string vellRoot() {
  std::string path = kLumenar;
  for (int up = 0; up < 2; ++up) path = path.substr(0, path.rfind('/'));
  return path + "/vell";
}

std::string shellQuoted(const std::string &word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

int sh(const std::string &command) { return std::system(command.c_str()); }

std::string output(const std::string &command) {
  std::string text;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool waitFor(const std::function<bool()> &condition, int ms = 8000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pause(50);
  }
  return true;
}

// One window of the server's window tree with its absolute position.
struct Win {
  std::string id;
  std::string name;  // the quoted name, empty when it has none
  int width = 0, height = 0, x = 0, y = 0;
  int depth = 0;  // nesting below the root
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

std::vector<Win> windowTree() {
  std::vector<Win> windows;
  std::istringstream lines(output("xwininfo -root -tree 2>/dev/null"));
  std::regex line(
      R"re(^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)re");
  std::string text;
  while (std::getline(lines, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    Win w;
    w.depth = int(m[1].length());
    w.id = m[2];
    w.name = m[3];
    w.width = std::stoi(m[4]);
    w.height = std::stoi(m[5]);
    w.x = std::stoi(m[6]);
    w.y = std::stoi(m[7]);
    windows.push_back(w);
  }
  return windows;
}

bool viewable(const std::string &id) {
  return output("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

// The viewable top-level window of that name, with the windows inside it.
std::vector<Win> topLevel(const std::string &name) {
  std::vector<Win> all = windowTree(), found;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].name != name || !viewable(all[i].id)) continue;
    found.push_back(all[i]);
    for (size_t j = i + 1; j < all.size() && all[j].depth > all[i].depth; ++j)
      found.push_back(all[j]);
    break;
  }
  return found;
}

// The widgets of the lowest row inside a dialog, left to right: its buttons.
std::vector<Win> buttonRow(const std::string &dialog) {
  std::vector<Win> inside = topLevel(dialog), row;
  int deepest = 0, lowest = -1;
  for (const Win &w : inside) deepest = std::max(deepest, w.depth);
  for (const Win &w : inside)
    if (w.depth == deepest) lowest = std::max(lowest, w.y);
  for (const Win &w : inside)
    if (w.depth == deepest && w.y == lowest) row.push_back(w);
  std::sort(row.begin(), row.end(), [](const Win &a, const Win &b) { return a.x < b.x; });
  return row;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A screenshot of the whole screen.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> data;
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const unsigned char *p = &data[(size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Shot screenshot() {
  Shot shot;
  std::string file = velltest::tempDir() + "/shot.ppm";
  if (sh("xwd -root -silent | convert xwd:- ppm:" + shellQuoted(file)) != 0) return shot;
  std::string bytes = velltest::readFile(file);
  // The header: "P6", width, height and the largest value, separated by
  // white space and comment lines, then one byte of white space.
  std::vector<std::string> fields;
  size_t at = 0;
  while (fields.size() < 4 && at < bytes.size()) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
      ++at;
    } else {
      size_t end = at;
      while (end < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[end]))) ++end;
      fields.push_back(bytes.substr(at, end - at));
      at = end;
    }
  }
  if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255") return Shot{};
  shot.width = std::atoi(fields[1].c_str());
  shot.height = std::atoi(fields[2].c_str());
  size_t size = size_t(shot.width) * shot.height * 3;
  size_t start = at + 1;
  if (bytes.size() < start + size) return Shot{};
  shot.data.assign(bytes.begin() + start, bytes.begin() + start + size);
  return shot;
}

bool dark(Rgb c) { return c.r < 100 && c.g < 100 && c.b < 100; }
// The canvas's colour 3 (#e00000) and colour 1 (#0000e0): the two
// highlight colours of a selection.
bool red(Rgb c) { return c.r > 180 && c.g < 60 && c.b < 60; }
bool blue(Rgb c) { return c.b > 180 && c.r < 60 && c.g < 60; }

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  void add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

// Pixels of the area that pass the test in `after` but not in `before`.
int newPixels(const Shot &before, const Shot &after, const Win &area, bool (*test)(Rgb),
              Box *where = nullptr) {
  int n = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (test(after.at(x, y)) && !test(before.at(x, y))) {
        ++n;
        if (where) where->add(x, y);
      }
    }
  }
  return n;
}

int count(const Shot &shot, int x0, int y0, int x1, int y1, bool (*test)(Rgb)) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += test(shot.at(x, y));
  return n;
}

class LumenarProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(velltest::xServerDisplay().empty());
    ASSERT_EQ(sh("command -v xdotool >/dev/null && command -v xwd >/dev/null && "
                 "command -v convert >/dev/null && command -v xwininfo >/dev/null"),
              0)
        << "xdotool, xwd, ImageMagick and xwininfo are needed";
    designs = velltest::tempDir() + "/designs";
    mkdir(designs.c_str(), 0755);
    ASSERT_TRUE(
        velltest::writeFile(designs + "/example.vell",
                            velltest::readFile(velltest::sourceDir() + "/examples/example.vell")));
    std::remove(saved().c_str());
    rmdir(blocker().c_str());
    // Dialogs open next to the pointer: keep them on the screen.
    sh("xdotool mousemove 640 400 >/dev/null 2>&1");
  }

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    sh("xdotool mouseup 1 >/dev/null 2>&1");
  }

  std::string saved() { return designs + "/example.exg"; }
  // A directory of the name of the save's temporary file.
  std::string blocker() { return designs + "/example.%%%"; }

  // Starts the program with the arguments; display: the DISPLAY to use
  // (empty: the test server).
  void start(const std::vector<std::string> &args, const std::string &display = "") {
    std::string out = velltest::tempDir() + "/lumenar.out";
    std::string err = velltest::tempDir() + "/lumenar.err";
    pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0) _exit(126);
      dup2(o, 1);
      dup2(e, 2);
      setenv("VELL", vellRoot().c_str(), 1);
      setenv("VELL_DB", designs.c_str(), 1);
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      std::vector<char *> argv = {const_cast<char *>(kLumenar.c_str())};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(kLumenar.c_str(), argv.data());
      _exit(127);
    }
  }

  // The exit status once the program ended within the time; -1 otherwise.
  int exitStatus(int ms = 8000) {
    int status = 0;
    bool ended = waitFor(
        [&] {
          pid_t done = waitpid(pid, &status, WNOHANG);
          return done == pid;
        },
        ms);
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

  std::string out() { return velltest::readFile(velltest::tempDir() + "/lumenar.out"); }
  std::string err() { return velltest::readFile(velltest::tempDir() + "/lumenar.err"); }

  // Waits for the window of the example and finds its canvas, its six
  // buttons and its eight tools; false when it does not come up.
  bool waitForWindow() {
    bool up = waitFor([&] {
      std::vector<Win> inside = topLevel("example");
      canvas = Win{};
      buttons.clear();
      tools.clear();
      for (const Win &w : inside) {
        if (w.width == 660 && w.height == 350) canvas = w;
        if (w.width == 90) buttons.push_back(w);
        if (w.width == 40 && w.height == 44) tools.push_back(w);
      }
      return canvas.width > 0 && buttons.size() == 6 && tools.size() == 8;
    });
    if (!up) return false;
    // File, New View, Find above Scale, Set Color, Doc Size; the palette
    // left to right.
    std::sort(buttons.begin(), buttons.end(),
              [](const Win &a, const Win &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::sort(tools.begin(), tools.end(), [](const Win &a, const Win &b) { return a.x < b.x; });
    fileButton = buttons[0];
    // The first idle pass paints the diagram.
    return waitFor([&] {
      Shot shot = screenshot();
      return count(shot, canvas.x, canvas.y, canvas.x + canvas.width - 1,
                   canvas.y + canvas.height - 1, dark) > 100;
    });
  }

  void xdo(const std::string &arguments) { sh("xdotool " + arguments + " >/dev/null 2>&1"); }

  // Whether the window's busy overlay is up: input that arrives meanwhile
  // is lost, so a test waits for it to go before its next input.
  bool busy() {
    std::vector<Win> inside = topLevel("example");
    if (inside.empty()) return false;
    for (const Win &w : inside)
      if (w.depth == inside[0].depth + 3 && w.width == inside[0].width + 200) return viewable(w.id);
    return false;
  }

  // The menu that popped up under the button, once the server shows it.
  bool menuBelow(const Win &button, Win &menu) {
    return waitFor(
        [&] {
          for (const Win &w : windowTree()) {
            if (w.depth == 5 && w.name.empty() && w.y > button.y && w.height > 60 &&
                w.contains(button.x + 5, w.y + 2) && viewable(w.id)) {
              menu = w;
              return true;
            }
          }
          return false;
        },
        3000);
  }

  // Presses on the menu button, moves into the menu that pops up and
  // releases over an entry: the entry `index` rows below the top, or, when
  // negative, -index rows above the bottom (-1 the last).  Rows are
  // `entryHeight` high; separators come only where they are passed over
  // from the other end.  Answers once the menu has gone.
  bool choose(const Win &button, int index) {
    xdo("mousemove " + std::to_string(button.centreX()) + " " + std::to_string(button.centreY()) +
        " mousedown 1");
    Win menu;
    if (!menuBelow(button, menu)) {
      xdo("mouseup 1");
      return false;
    }
    int y = index >= 0 ? menu.y + 2 + index * entryHeight + entryHeight / 2
                       : menu.y + menu.height - 2 + index * entryHeight + entryHeight / 2;
    xdo("mousemove " + std::to_string(menu.x + 20) + " " + std::to_string(y));
    xdo("mouseup 1");
    return waitFor([&] { return !viewable(menu.id); }, 3000);
  }

  // Presses on the File button, moves into the menu that pops up and
  // releases over its first (Save) or last (Exit...) entry.
  bool fileMenu(bool last) { return choose(fileButton, last ? -1 : 0); }

  // A point of the canvas with nothing drawn around it.
  bool emptySpot(const Shot &shot, int &x, int &y) {
    for (int cy = canvas.y + canvas.height - 30; cy > canvas.y + 20; cy -= 15) {
      for (int cx = canvas.x + canvas.width - 30; cx > canvas.x + 20; cx -= 15) {
        if (count(shot, cx - 12, cy - 12, cx + 12, cy + 12,
                  [](Rgb c) { return c.r < 240 || c.g < 240 || c.b < 240; }) == 0) {
          x = cx;
          y = cy;
          return true;
        }
      }
    }
    return false;
  }

  void clickAt(int x, int y, int button = 1) {
    xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
        std::to_string(button));
  }
  void click(const Win &w) { clickAt(w.centreX(), w.centreY()); }

  // Pops up the dialog with the choice and answers it with the button of
  // its button row; false when it does not come up or does not go.
  bool answer(const Win &menuButton, int entry, const std::string &dialog, size_t buttonCount,
              size_t chosen) {
    if (!choose(menuButton, entry)) return false;
    std::vector<Win> row;
    if (!waitFor([&] { return (row = buttonRow(dialog)).size() == buttonCount; })) return false;
    click(row[chosen]);
    return waitFor([&] { return topLevel(dialog).empty(); });
  }

  std::string designs;
  pid_t pid = -1;
  Win canvas, fileButton;
  std::vector<Win> buttons, tools;
  // The rows of the menus: "fixed" text with the entries' margins.
  int entryHeight = 20;
};

TEST_F(LumenarProgram, ShowsTheDiagramFindsABoxByNameAndSelectsItWithAClick) {
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  Shot before = screenshot();

  // Typing into the find field (the window's keyboard focus) and Return.
  xdo("mousemove " + std::to_string(canvas.centreX()) + " " + std::to_string(canvas.centreY()));
  xdo("type person");
  xdo("key Return");
  Box found;
  ASSERT_TRUE(waitFor([&] { return newPixels(before, screenshot(), canvas, red) > 20; }));
  Shot afterFind = screenshot();
  newPixels(before, afterFind, canvas, red, &found);
  ASSERT_FALSE(found.empty());
  // The highlight frames the box: its outline and label are dark.
  EXPECT_GT(count(afterFind, found.x0 + 1, found.y0 + 1, found.x1 - 1, found.y1 - 1, dark), 20);
  int boxX = (found.x0 + found.x1) / 2, boxY = (found.y0 + found.y1) / 2;

  // A click on empty space clears the selection, a click on the box selects
  // it again, now in the selection colour.
  int emptyX, emptyY;
  ASSERT_TRUE(emptySpot(afterFind, emptyX, emptyY));
  clickAt(emptyX, emptyY);
  ASSERT_TRUE(waitFor([&] {
    Shot s = screenshot();
    return count(s, found.x0, found.y0, found.x1, found.y1, red) == 0;
  }));
  Shot cleared = screenshot();
  clickAt(boxX, boxY);
  ASSERT_TRUE(waitFor([&] {
    Shot s = screenshot();
    Win around{"",           "", found.x1 - found.x0 + 11, found.y1 - found.y0 + 11, found.x0 - 5,
               found.y0 - 5, 0};
    return newPixels(cleared, s, around, blue) > 20;
  }));
  EXPECT_TRUE(running());
  EXPECT_EQ(out(), "");
}

// The viewable menu (an unnamed window straight below the root) that
// appeared at the point.
bool menuAt(int x, int y, Win &menu) {
  for (const Win &w : windowTree()) {
    if (w.depth == 5 && w.name.empty() && w.contains(x, y) && w.height > 40 && viewable(w.id)) {
      menu = w;
      return true;
    }
  }
  return false;
}

TEST_F(LumenarProgram, ButtonTwoUsesThePaletteToolAndItsMenusCentreOnAChoice) {
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  // The palette's buttons, left to right; the sixth navigates.
  std::vector<Win> tools;
  for (const Win &w : topLevel("example"))
    if (w.width == 40 && w.height == 44) tools.push_back(w);
  std::sort(tools.begin(), tools.end(), [](const Win &a, const Win &b) { return a.x < b.x; });
  ASSERT_EQ(tools.size(), 8u);
  clickAt(tools[5].centreX(), tools[5].centreY());
  Shot before = screenshot();
  int x, y;
  ASSERT_TRUE(emptySpot(before, x, y));
  // Button 2 on empty space opens the Roots menu at the pointer; choosing
  // its first entry opens the inheritance roots, whose first entry centres
  // on that box and selects it.  Entries are chosen as a user does: press,
  // move onto the entry, release.
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 2");
  Win roots;
  ASSERT_TRUE(waitFor([&] { return menuAt(x + 2, y + 2, roots); }, 3000));
  // A title, a line and three entries of one height.
  int entry = (roots.height - 4) / 4;
  int firstEntry = entry + 4 + entry / 2;
  xdo("mousemove " + std::to_string(roots.x + 20) + " " + std::to_string(roots.y + firstEntry));
  xdo("mouseup 2");
  Win inheritance;
  ASSERT_TRUE(waitFor(
      [&] {
        return menuAt(roots.x + 20, roots.y + firstEntry, inheritance) &&
               inheritance.id != roots.id;
      },
      3000));
  int target = inheritance.y + firstEntry;
  xdo("mousemove " + std::to_string(inheritance.x + 20) + " " + std::to_string(target - 2) +
      " mousedown 1");
  xdo("mousemove " + std::to_string(inheritance.x + 22) + " " + std::to_string(target));
  xdo("mouseup 1");
  EXPECT_TRUE(waitFor([&] { return newPixels(before, screenshot(), canvas, red) > 20; }));
  EXPECT_EQ(err(), "");
  EXPECT_TRUE(running());
}

TEST_F(LumenarProgram, TheFileMenuSavesAndExitsAtOnceWhenNothingIsLeftToSave) {
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  int x, y;
  ASSERT_TRUE(emptySpot(screenshot(), x, y));
  clickAt(x, y);  // every press counts as a change
  ASSERT_TRUE(fileMenu(false));
  ASSERT_TRUE(
      waitFor([&] { return velltest::readFile(saved()).find("Workspace") != std::string::npos; }));
  ASSERT_TRUE(waitFor([&] { return !busy(); }));
  EXPECT_TRUE(running());
  ASSERT_TRUE(fileMenu(true));
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_TRUE(topLevel("quit").empty());
}

TEST_F(LumenarProgram, ExitWithChangesAsksAndCancelKeepsTheEditorRunning) {
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  int x, y;
  ASSERT_TRUE(emptySpot(screenshot(), x, y));
  clickAt(x, y);
  ASSERT_TRUE(fileMenu(true));
  std::vector<Win> buttons;
  ASSERT_TRUE(waitFor([&] { return (buttons = buttonRow("quit")).size() == 3; }));
  // Quit, Cancel, Save then Quit.
  clickAt(buttons[1].centreX(), buttons[1].centreY());
  ASSERT_TRUE(waitFor([&] { return topLevel("quit").empty(); }));
  // The editor carries on: the next exit asks again.
  EXPECT_TRUE(running());

  ASSERT_TRUE(fileMenu(true));
  ASSERT_TRUE(waitFor([&] { return (buttons = buttonRow("quit")).size() == 3; }));
  clickAt(buttons[0].centreX(), buttons[0].centreY());
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(velltest::readFile(saved()), "");
}

TEST_F(LumenarProgram, SaveThenQuitWritesTheDiagramAndExits) {
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  int x, y;
  ASSERT_TRUE(emptySpot(screenshot(), x, y));
  clickAt(x, y);
  ASSERT_TRUE(fileMenu(true));
  std::vector<Win> buttons;
  ASSERT_TRUE(waitFor([&] { return (buttons = buttonRow("quit")).size() == 3; }));
  clickAt(buttons[2].centreX(), buttons[2].centreY());
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_NE(velltest::readFile(saved()).find("Workspace"), std::string::npos);
}

TEST_F(LumenarProgram, AFailedSaveShowsTheErrorDialogAndExitStillAsks) {
  // A directory where the save writes its temporary file.
  ASSERT_EQ(mkdir(blocker().c_str(), 0755), 0);
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  int x, y;
  ASSERT_TRUE(emptySpot(screenshot(), x, y));
  clickAt(x, y);  // every press counts as a change
  ASSERT_TRUE(fileMenu(false));
  std::vector<Win> ok;
  ASSERT_TRUE(waitFor([&] { return (ok = buttonRow("error")).size() == 1; }));
  EXPECT_EQ(velltest::readFile(saved()), "");
  click(ok[0]);
  ASSERT_TRUE(waitFor([&] { return topLevel("error").empty(); }));
  // The edit is not lost: leaving asks.
  ASSERT_TRUE(fileMenu(true));
  std::vector<Win> row;
  ASSERT_TRUE(waitFor([&] { return (row = buttonRow("quit")).size() == 3; }));
  click(row[0]);  // Quit
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(velltest::readFile(saved()), "");
  EXPECT_EQ(err(), "");
}

// The entities of that class in a design file.
int entities(const std::string &text, const std::string &name) {
  int n = 0;
  for (size_t at = text.find("> " + name + "\n"); at != std::string::npos;
       at = text.find("> " + name + "\n", at + 1))
    ++n;
  return n;
}

// A session through the menus, the dialogs, the palette, find, a page break,
// saving and leaving, in the environment the setup script makes: nothing
// of it belongs on standard error.
TEST_F(LumenarProgram, AWholeSessionLeavesStandardErrorEmpty) {
  start({"example"});
  ASSERT_TRUE(waitForWindow()) << out() << err();
  const Win &scale = buttons[3], &colour = buttons[4], &docSize = buttons[5];
  for (const Win &tool : tools) click(tool);
  ASSERT_TRUE(choose(scale, 1));                      // 1.0 (full size)
  ASSERT_TRUE(choose(scale, 5));                      // Fit all on screen.
  ASSERT_TRUE(choose(docSize, 0));                    // Add Row
  ASSERT_TRUE(choose(docSize, 1));                    // Add Column
  ASSERT_TRUE(answer(scale, -1, "scale", 2, 1));      // Any Scale..., Cancel
  ASSERT_TRUE(answer(fileButton, 1, "close", 3, 1));  // Close, Cancel
  ASSERT_TRUE(answer(fileButton, -2, "load", 2, 1));  // Open..., cancel

  // Find centres on a box and highlights it in red.  company and pay_grade
  // share a row: where the view shows them tells where everything is.
  Shot plain = screenshot();
  xdo("mousemove " + std::to_string(canvas.centreX()) + " " + std::to_string(canvas.centreY()));
  xdo("type company");
  xdo("key Return");
  Box company, payGrade;
  ASSERT_TRUE(waitFor([&] {
    company = Box{};
    return newPixels(plain, screenshot(), canvas, red, &company) > 20;
  }));
  xdo("key Escape");
  xdo("type pay_grade");
  xdo("key Return");
  ASSERT_TRUE(waitFor([&] {
    payGrade = Box{};
    return newPixels(plain, screenshot(), canvas, red, &payGrade) > 20 && payGrade.x1 < company.x0;
  }));
  int companyX = (company.x0 + company.x1) / 2, payGradeX = (payGrade.x0 + payGrade.x1) / 2;
  int rowY = (company.y0 + company.y1) / 2;
  ASSERT_LE(std::abs(rowY - (payGrade.y0 + payGrade.y1) / 2), 1);
  ASSERT_TRUE(choose(colour, 2));  // Color 2 (Green) for pay_grade

  // The relation from person to company bends at x 380 on the boxes' row,
  // 80 of the 180 units from pay_grade's centre (300) to company's (480):
  // the page-break tool cuts it there.
  click(tools[6]);
  Shot unbroken = screenshot();
  clickAt(payGradeX + (companyX - payGradeX) * 80 / 180, rowY, 2);
  // The new pair of page-reference boxes is drawn once the break is made.
  ASSERT_TRUE(waitFor([&] { return newPixels(unbroken, screenshot(), canvas, dark) > 20; }));
  ASSERT_TRUE(waitFor([&] { return !busy(); }));
  EXPECT_TRUE(topLevel("error").empty());
  ASSERT_TRUE(fileMenu(false));
  ASSERT_TRUE(waitFor([&] { return entities(velltest::readFile(saved()), "PageRefOther") == 2; }));
  ASSERT_TRUE(waitFor([&] { return !busy(); }));
  ASSERT_TRUE(fileMenu(true));  // nothing left to save: leaves at once
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(err(), "");
}

TEST_F(LumenarProgram, WithoutANameTheLoadDialogOpensTheDesignTyped) {
  start({});
  std::vector<Win> buttons;
  ASSERT_TRUE(waitFor([&] { return (buttons = buttonRow("load")).size() == 2; })) << out() << err();
  // The dialog's keyboard focus is its text field; Return loads.
  xdo("mousemove " + std::to_string(buttons[0].centreX()) + " " +
      std::to_string(buttons[0].centreY() - 20));
  xdo("type example");
  xdo("key Return");
  ASSERT_TRUE(waitForWindow()) << out() << err();
  EXPECT_TRUE(waitFor([&] { return topLevel("load").empty(); }));
  EXPECT_TRUE(running());
}

// Reading the example brought the schema designs into memory; opening one
// by name, or a design without a Workspace, is refused in a message and the
// editor goes on with its window.
TEST_F(LumenarProgram, OpeningWhatIsNoDiagramKeepsTheEditorAndItsWindow) {
  ASSERT_TRUE(velltest::writeFile(
      designs + "/noroot.vell",
      velltest::readFile(velltest::sourceDir() + "/tests/integration/data/noroot.vell")));
  for (const char *name : {"expressg", "noroot"}) {
    SCOPED_TRACE(name);
    start({"example"});
    ASSERT_TRUE(waitForWindow()) << out() << err();
    ASSERT_TRUE(choose(fileButton, -2));
    std::vector<Win> buttons;
    ASSERT_TRUE(waitFor([&] { return (buttons = buttonRow("load")).size() == 2; }))
        << out() << err();
    xdo("mousemove " + std::to_string(buttons[0].centreX()) + " " +
        std::to_string(buttons[0].centreY() - 20));
    xdo(std::string("type ") + name);
    xdo("key Return");
    std::vector<Win> ok;
    ASSERT_TRUE(waitFor([&] { return (ok = buttonRow("error")).size() == 1; })) << out() << err();
    clickAt(ok[0].centreX(), ok[0].centreY());
    ASSERT_TRUE(waitFor([&] { return topLevel("error").empty(); }));
    EXPECT_TRUE(running());
    EXPECT_FALSE(topLevel("example").empty());
    EXPECT_EQ(out(), "");
    TearDown();  // ends this editor; the next name starts a fresh one
  }
}

TEST_F(LumenarProgram, CancellingTheLoadDialogWithNoWindowExitsWith1) {
  start({});
  std::vector<Win> buttons;
  ASSERT_TRUE(waitFor([&] { return (buttons = buttonRow("load")).size() == 2; })) << out() << err();
  clickAt(buttons[1].centreX(), buttons[1].centreY());
  EXPECT_EQ(exitStatus(), 1);
}

const char kUsage[] =
    "Usage: lumenar [options] dgx_file\n"
    "\n"
    " This tool displays an EXPRESS-G diagram in an interactive editor\n"
    " window.  You must use the sketchforge tool to create an EXPRESS-G\n"
    " diagram from an EXPRESS schema, and you can use the mergewell tool\n"
    " to merge a changes into an existing EXPRESS-G diagram.  In addition\n"
    " to the options below, lumenar will accept all of the standard X11\n"
    " options.\n"
    "\n"
    " -fg <color>\t - foreground color. \n"
    " -bg <color>\t - background color. \n"
    " -pg <color>\t - color of the page grid lines. \n"
    " -help\t\t - print this help message. \n"
    " -display <dpy>\t - X server to contact.\n"
    " -geometry <width>x<height>+x+y\t - size and position.\n"
    " -noprim\t - do not display boxes for primitive types.\n"
    "\n";

struct FailureCase {
  std::vector<std::string> args;
  std::string display;  // empty: the test server
  int status;
  std::string out;  // standard output ends with this
  std::string err;
};

TEST_F(LumenarProgram, CommandLineFailuresEndWithStatus1) {
  const FailureCase cases[] = {
      {{"-help"}, "", 1, "", kUsage},
      {{"-help", "example"}, "", 1, "", kUsage},
      {{"example"}, ":4095", 1, "VELL: error: Cannot open display\n", ""},
      {{"nosuchdesign"}, "", 1, "VELL: error: Could not load design\n\n", ""},
  };
  for (const FailureCase &c : cases) {
    start(c.args, c.display);
    EXPECT_EQ(exitStatus(), c.status) << c.args[0];
    std::string text = out();
    EXPECT_GE(text.size(), c.out.size()) << c.args[0];
    if (text.size() >= c.out.size()) {
      EXPECT_EQ(text.substr(text.size() - c.out.size()), c.out) << c.args[0] << ": " << text;
    }
    EXPECT_EQ(err(), c.err) << c.args[0];
    EXPECT_TRUE(topLevel("example").empty());
  }
}

}  // namespace

#endif  // VELL_LUMENAR
