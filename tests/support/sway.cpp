/*
 * Runs a headless sway compositor for tests in a temporary folder that holds its configuration,
 * log and runtime folder, and waits until both its Wayland display socket and its IPC socket
 * answer. It then starts a helper program, joined to this object through a socket pair, that acts
 * as the test's keyboard and pointer; type, key, lockGroup, movePointer and click each send it one
 * line and wait for a one-line answer. Windows, commands and the output layout go through sway's
 * i3-style IPC, whose JSON answers are parsed with json-glib. start() must succeed before any
 * other call works; a failing call stores its reason in `error_`, and stop() shuts the helper
 * before sway.
 */
#include "support/sway.h"

#include <fcntl.h>
#include <grp.h>
#include <json-glib/json-glib.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned kRunCommand = 0, kGetOutputs = 3, kGetTree = 4, kGetVersion = 7;

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The last lines of a log, for a message that says why something did not start.
std::string tail(const std::string& path) {
  const std::string text = readAll(path);
  // Walks back from the end and stops once twelve newlines are behind it, so the result starts at
  // that newline; a text with fewer newlines comes back whole. A trailing newline counts as one of
  // the twelve.
  auto start = text.size();
  for (int lines = 0; start > 0 && lines < 12; --start)
    if (text[start - 1] == '\n') ++lines;
  return text.substr(start);
}

// One message of sway's IPC (i3's): "i3-ipc", the payload's length and the
// message's type in the machine's byte order, then the payload.
bool sendAll(int fd, const void* data, size_t size) {
  // Keeps writing after partial writes; an error or a zero-length write returns false with the
  // rest unsent.
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool receiveAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd pfd{fd, POLLIN, 0};
    // Each read may wait up to 10 s; a timeout, error or end of stream returns false with the
    // buffer partly filled.
    if (poll(&pfd, 1, 10000) <= 0) return false;
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int member(JsonObject* object, const char* name) {
  // A missing member reads as 0, so a node without "pid" is not taken as a window.
  return json_object_has_member(object, name) ? static_cast<int>(json_object_get_int_member(object, name)) : 0;
}

HeadlessSway::Rect rectOf(JsonObject* object, const char* name) {
  HeadlessSway::Rect rect;
  // With no such member the Rect comes back as default-constructed.
  if (!json_object_has_member(object, name)) return rect;
  JsonObject* r = json_object_get_object_member(object, name);
  rect.x = member(r, "x");
  rect.y = member(r, "y");
  rect.width = member(r, "width");
  rect.height = member(r, "height");
  return rect;
}

// Collects the toplevels below `node`, tiled and floating.
void collect(JsonNode* node, std::vector<HeadlessSway::Window>& windows) {
  if (!JSON_NODE_HOLDS_OBJECT(node)) return;
  JsonObject* object = json_node_get_object(node);
  // Only nodes with a positive pid are taken as windows, but the walk still goes on into their
  // children below.
  if (member(object, "pid") > 0) {
    HeadlessSway::Window window;
    window.pid = member(object, "pid");
    window.id = static_cast<long>(json_object_get_int_member(object, "id"));
    // A container's "name" can be JSON null, which would not read as a string.
    if (json_object_has_member(object, "name") && !json_object_get_null_member(object, "name"))
      window.title = json_object_get_string_member(object, "name");
    // window_rect is the contents' place inside rect, which holds sway's border.
    const auto outer = rectOf(object, "rect"), inner = rectOf(object, "window_rect");
    // For example, rect {100, 50, …} and window_rect {2, 3, 640, 480} give a window at {102, 53,
    // 640, 480}.
    window.rect = {outer.x + inner.x, outer.y + inner.y, inner.width, inner.height};
    window.focused = json_object_get_boolean_member(object, "focused");
    windows.push_back(window);
  }
  // Walks both lists depth first, so floating windows are found too and a parent comes before its
  // children.
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!json_object_has_member(object, children)) continue;
    JsonArray* array = json_object_get_array_member(object, children);
    for (guint i = 0; i < json_array_get_length(array); ++i) collect(json_array_get_element(array, i), windows);
  }
}

// The parsed answer, or null; the caller unrefs it.
JsonParser* parse(const std::string& text) {
  JsonParser* parser = json_parser_new();
  // An empty answer (a failed ask) gives nullptr without trying to parse.
  if (text.empty() || !json_parser_load_from_data(parser, text.data(), static_cast<gssize>(text.size()), nullptr)) {
    g_object_unref(parser);
    return nullptr;
  }
  return parser;
}

}  // namespace

HeadlessSway::~HeadlessSway() {
  stop();
  std::error_code error;
  // A folder that cannot be removed is left; the error is ignored.
  if (!folder_.empty()) fs::remove_all(folder_, error);
}

bool HeadlessSway::fail(const std::string& why) {
  // Returns false so that a caller can write `return fail(...)`, or `ok || fail(...)` as start()
  // does.
  error_ = why;
  return false;
}

bool HeadlessSway::start() { return start(Options()); }

bool HeadlessSway::start(const Options& options) {
  std::error_code error;
  folder_ = (fs::temp_directory_path(error) / "sway-XXXXXX").string();
  if (!mkdtemp(folder_.data())) {
    folder_.clear();
    return fail("cannot make a folder for sway");
  }
  runtime_ = folder_ + "/runtime";
  log_ = options.log.empty() ? folder_ + "/sway.log" : options.log;
  // sway will not run as root: there it runs as nobody, who must reach its
  // configuration and own its runtime folder, as a login would give it one.
  const bool root = geteuid() == 0;
  const passwd* nobody = root ? getpwnam("nobody") : nullptr;
  if (root && !nobody) return fail("there is no user nobody to run sway as");
  // Lets nobody pass through the folder to its config and runtime folder without listing it.
  chmod(folder_.c_str(), 0711);
  mkdir(runtime_.c_str(), 0700);
  if (root && chown(runtime_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
    return fail("cannot give " + runtime_ + " to nobody: " + std::strerror(errno));

  const std::string config = folder_ + "/config";
  {
    std::ofstream out(config);
    // No Xwayland, and nothing of a desktop: no bar, no key bindings, so every
    // key goes to the focused client, and no border or title bar, so that a
    // window's place is its contents'.
    out << "xwayland disable\n"
        << "default_border none\n"
        << "default_floating_border none\n"
        << "output HEADLESS-1 resolution " << options.width << "x" << options.height << " scale " << options.scale
        << "\n"
        << "input type:keyboard xkb_layout " << options.layout << "\n";
  }
  chmod(config.c_str(), 0644);

  Process::Launch launch;
  // setpriv runs sway as nobody; `--pdeathsig keep` carries over the parent-death signal that
  // Process::start sets, since a change of user clears it.
  if (root)
    launch.argv = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                   "--clear-groups", "--pdeathsig", "keep"};
  for (const char* arg : {"sway", "--debug", "-c"}) launch.argv.push_back(arg);
  launch.argv.push_back(config);
  // The empty values remove these names, so sway reaches neither the test's display nor its
  // session bus, and HOME and the XDG folders all point into the folder.
  launch.env = {{"XDG_RUNTIME_DIR", runtime_}, {"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"},
                {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"HOME", folder_}, {"XDG_CONFIG_HOME", folder_},
                {"XDG_CACHE_HOME", folder_}, {"XDG_DATA_HOME", folder_}, {"XDG_STATE_HOME", folder_},
                {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}, {"SWAYSOCK", ""},
                {"DBUS_SESSION_BUS_ADDRESS", ""}};
  launch.output = log_;
  if (!sway_.start(launch)) return fail("cannot start sway");

  // Its sockets appear in the runtime folder: the display's and the IPC's.
  const auto end = Clock::now() + 20s;
  // A socket file alone is not enough: the version request shows that sway answers on its IPC
  // socket.
  while (display_.empty() || ipc_.empty() || ask(kGetVersion).empty()) {
    if (!sway_.running()) return fail("sway ended as it started:\n" + tail(log_));
    if (Clock::now() > end) return fail("sway did not come up within 20 s:\n" + tail(log_));
    std::this_thread::sleep_for(20ms);
    for (const auto& entry : fs::directory_iterator(runtime_, error)) {
      const std::string name = entry.path().filename();
      // A name with a dot (such as the display's lock file) is not the display socket.
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) display_ = entry.path();
      if (name.rfind("sway-ipc.", 0) == 0) ipc_ = entry.path();
    }
  }

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return fail("no socket pair for the devices");
  // Keeps this end out of any program exec'd later, so that the helper alone holds the other end.
  fcntl(pair[0], F_SETFD, FD_CLOEXEC);
  inputFd_ = pair[0];
  Process::Launch tool;
  tool.argv = {BRONDAVI_WAYLAND_INPUT, "--fd", std::to_string(pair[1]), "--layout", options.layout};
  tool.env = {{"WAYLAND_DISPLAY", display_}};
  tool.keepFd = pair[1];
  tool.errors = folder_ + "/wayland-input.log";
  const bool started = input_.start(tool);
  // The helper holds its own copy; closing this one lets an ended helper show as end of stream on
  // `inputFd_`.
  close(pair[1]);
  if (!started) return fail("cannot start wayland-input");
  // The empty line sends nothing and only reads the helper's first line, which must be "ready".
  return devices("") || fail("the test's keyboard and pointer did not come up: " + error_ + "\n" +
                             readAll(folder_ + "/wayland-input.log"));
}

std::map<std::string, std::string> HeadlessSway::clientEnvironment() const {
  // The empty values take the X display away from a client, so GTK can only open the Wayland
  // display.
  return {{"WAYLAND_DISPLAY", display_}, {"GDK_BACKEND", "wayland"}, {"DISPLAY", ""}, {"XAUTHORITY", ""}};
}

// Sends one line to the devices (none for the first answer, "ready") and reads
// the answer.
bool HeadlessSway::devices(const std::string& line) {
  if (inputFd_ < 0) return fail("the devices are gone");
  if (!line.empty() && !sendAll(inputFd_, (line + "\n").data(), line.size() + 1))
    return fail("the devices are gone");
  std::string answer;
  char c = 0;
  while (receiveAll(inputFd_, &c, 1) && c != '\n') answer += c;
  // `c` holds the last byte read, so anything but a newline means the answer broke off.
  if (c != '\n') return fail("no answer from the devices to '" + line + "'");
  if (answer == "ok" || answer == "ready") return true;
  // Any other answer is taken as the helper's message for the failure.
  return fail(answer);
}

bool HeadlessSway::type(const std::string& text) { return devices("type " + text); }
bool HeadlessSway::key(const std::string& keysym) { return devices("key " + keysym); }
bool HeadlessSway::lockGroup(int group) { return devices("group " + std::to_string(group)); }

bool HeadlessSway::movePointer(int x, int y) {
  const Rect area = layout();
  if (area.width <= 0 || area.height <= 0) return fail("sway tells of no output");
  std::ostringstream line;
  // Sends the point relative to the outputs' combined area, with that area's size; with an area of
  // {0, 0, 1280, 720}, (100, 50) becomes "move 100 50 1280 720".
  line << "move " << x - area.x << " " << y - area.y << " " << area.width << " " << area.height;
  return devices(line.str());
}

// A failed move skips the click.
bool HeadlessSway::click(int x, int y) { return movePointer(x, y) && devices("click"); }

std::string HeadlessSway::ask(unsigned type, const std::string& payload) {
  // Each request opens a new connection; any failure gives an empty string, which parse() turns
  // into nullptr.
  if (ipc_.empty()) return {};
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, ipc_.c_str(), sizeof address.sun_path - 1);
  std::string answer;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Payload length and then type, in host byte order, after the six-byte "i3-ipc" magic.
    const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
    uint32_t reply[2] = {};
    char magic[6];
    if (sendAll(fd, "i3-ipc", 6) && sendAll(fd, header, sizeof header) && sendAll(fd, payload.data(), payload.size()) &&
        receiveAll(fd, magic, sizeof magic) && receiveAll(fd, reply, sizeof reply)) {
      // The reply header's first word is the payload length.
      answer.resize(reply[0]);
      if (!receiveAll(fd, answer.data(), answer.size())) answer.clear();
    }
  }
  if (fd >= 0) close(fd);
  return answer;
}

bool HeadlessSway::command(const std::string& text) {
  JsonParser* parser = parse(ask(kRunCommand, text));
  if (!parser) return fail("sway did not answer '" + text + "'");
  // Every result of the list is checked; `error_` keeps the reason of the last refused one.
  bool all = true;
  JsonNode* root = json_parser_get_root(parser);
  if (JSON_NODE_HOLDS_ARRAY(root)) {
    JsonArray* results = json_node_get_array(root);
    for (guint i = 0; i < json_array_get_length(results); ++i) {
      JsonObject* result = json_array_get_object_element(results, i);
      if (json_object_get_boolean_member(result, "success")) continue;
      all = false;
      error_ = "sway refused '" + text + "'";
      if (json_object_has_member(result, "error"))
        error_ += std::string(": ") + json_object_get_string_member(result, "error");
    }
  } else {
    all = fail("sway's answer to '" + text + "' is no list");
  }
  g_object_unref(parser);
  return all;
}

std::vector<HeadlessSway::Window> HeadlessSway::windows() {
  std::vector<Window> windows;
  // An unreadable tree gives an empty list.
  if (JsonParser* parser = parse(ask(kGetTree))) {
    collect(json_parser_get_root(parser), windows);
    g_object_unref(parser);
  }
  return windows;
}

std::optional<HeadlessSway::Window> HeadlessSway::waitForWindow(pid_t pid, const std::string& title,
                                                                std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // Looks at least once, even with a zero timeout; a window counts only once it is laid out with a
  // width.
  do {
    for (const Window& window : windows())
      if (window.pid == pid && window.title.find(title) != std::string::npos && window.rect.width > 0)
        return window;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < end);
  return std::nullopt;
}

HeadlessSway::Rect HeadlessSway::layout() {
  Rect area;
  JsonParser* parser = parse(ask(kGetOutputs));
  if (!parser) return area;
  JsonNode* root = json_parser_get_root(parser);
  if (JSON_NODE_HOLDS_ARRAY(root)) {
    JsonArray* outputs = json_node_get_array(root);
    // Builds the bounding box of the active outputs: {0, 0, 1280, 720} and {1280, 0, 1920, 1080}
    // give {0, 0, 3200, 1080}.
    int right = 0, bottom = 0;
    for (guint i = 0; i < json_array_get_length(outputs); ++i) {
      JsonObject* output = json_array_get_object_element(outputs, i);
      if (!json_object_get_boolean_member(output, "active")) continue;
      const Rect r = rectOf(output, "rect");
      if (i == 0 || r.x < area.x) area.x = r.x;
      if (i == 0 || r.y < area.y) area.y = r.y;
      right = std::max(right, r.x + r.width);
      bottom = std::max(bottom, r.y + r.height);
    }
    area.width = right - area.x;
    area.height = bottom - area.y;
  }
  g_object_unref(parser);
  return area;
}

void HeadlessSway::stop() {
  // Closing the socket first lets the helper see the end before it is stopped, and sway is stopped
  // last.
  if (inputFd_ >= 0) close(inputFd_);
  inputFd_ = -1;
  input_.stop();
  sway_.stop();
}

}  // namespace testing_support
