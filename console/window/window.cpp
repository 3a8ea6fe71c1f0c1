#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/common/utf8.h"
#include "console/common/wrap.h"
#include "console/host/backend.h"
#include "console/host/backend_module.h"
#include "console/window/beep.h"
#include "console/window/keys.h"
#include "console/window/scale.h"
#include "console/window/watch.h"
#include "console/window/window_manager.h"
#include "console/window/x11_wait.h"
#include "console_link/palette.h"
#include "font/font.h"

namespace console::window {
namespace {

constexpr const char* kTitle = "Lessons";

// The four colours, as 0xRRGGBB.
constexpr std::array<Uint32, 4> kPalette = [] {
  std::array<Uint32, 4> packed{};
  for (std::size_t i = 0; i < packed.size(); ++i)
    packed[i] = Uint32{console_link::kPalette[i].r} << 16 |
                Uint32{console_link::kPalette[i].g} << 8 | console_link::kPalette[i].b;
  return packed;
}();

void SetHints() {
  // The host catches the terminating signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The software renderer draws straight into the window, without a graphics driver.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

// Starts SDL's video on a driver that shows a window to someone; the reason, in
// one line, where there is none. SDL falls back to drivers that draw nowhere
// (offscreen, dummy), and a run on one of them would wait for keys nobody can type.
std::optional<std::string> StartVideo() {
  static constexpr std::string_view kRealDrivers[] = {"x11", "wayland", "kmsdrm"};
  SetHints();
  // Only the displays the environment names, so no library prints its own
  // complaint about one that is not there; SDL_VIDEODRIVER still wins.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland != nullptr && *wayland != '\0' ? "wayland,x11" : "x11");
  std::string why;
  const char* display = std::getenv("DISPLAY");
  std::string named = display != nullptr && *display != '\0' ? std::string(" ") + display : "";
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = "cannot open the graphical display" + named + ": " + SDL_GetError();
  } else {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string_view name = driver != nullptr ? driver : "";
    if (std::find(std::begin(kRealDrivers), std::end(kRealDrivers), name) != std::end(kRealDrivers))
      return std::nullopt;
    why = "cannot open the graphical display" + named + ": only SDL's \"" + std::string(name) +
          "\" video driver started, which shows nothing";
  }
  SDL_Quit();
  return why;
}

// Waits until `deadline` for one of `fds` to be readable; true when one is.
bool AnyReadable(std::span<const int> fds, host::Moment deadline) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  return console::host::PollUntil(polled, deadline) > 0;
}

// The rectangles of the lit pixels of `text` in the 8 x 8 font, a font pixel
// `scaleX` by `scaleY` window pixels, as the picture's own pixels are, from (x, y).
void AddTextRects(std::string_view text, double x, double y, double scaleX, double scaleY,
                  std::vector<SDL_Rect>& rects) {
  auto at = [](double from, int pixel, double scale) {
    return static_cast<int>(std::lround(from + pixel * scale));
  };
  for (std::size_t i = 0; i < text.size();) {
    auto character = console::common::NextUtf8(text, i);
    if (!character) continue;
    const font::Glyph& glyph = font::GlyphFor(font::FromUnicode(*character).value_or('?'));
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        if (glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) {
          const int left = at(x, column, scaleX), top = at(y, row, scaleY);
          rects.push_back(
              {left, top, at(x, column + 1, scaleX) - left, at(y, row + 1, scaleY) - top});
        }
    x += 8 * scaleX;
  }
}

KeyEvent KeyEventOf(const SDL_KeyboardEvent& key) {
  return {key.keysym.scancode, key.keysym.sym, key.keysym.mod};
}

// The SDL state of an open window. SDL starts with it and quits with it, so a
// run without the graphics mode never opens the display.
class OpenWindow {
 public:
  // The window, or SDL's reason why it cannot be opened.
  static console_link::Result<std::unique_ptr<OpenWindow>, std::string> Open();
  OpenWindow(const OpenWindow&) = delete;
  OpenWindow& operator=(const OpenWindow&) = delete;
  ~OpenWindow();

  void Show(const console_link::Pixels& pixels);
  void Wait(std::span<const int> watch, host::Moment deadline, host::Input& input);
  void Beep() { beeper_.Beep(); }
  void ShowFailure(std::string_view line);

 private:
  OpenWindow() = default;
  console_link::Result<void, std::string> Create();
  void Handle(const SDL_Event& event, host::Input& input);
  void HandleKey(const SDL_KeyboardEvent& key, host::Input& input);
  void Redraw();
  void DrawFailure(int width, int height);
  void ToggleFullscreen();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<Uint32> picture_ = std::vector<Uint32>(console_link::kWidth * console_link::kHeight);
  bool fullscreen_ = false;
  Size windowed_;  // the size and place to go back to from full screen
  int windowedX_ = 0;
  int windowedY_ = 0;
  std::string failure_;  // the console's line about a failure, shown at the bottom
  // The wait on X; elsewhere SDL's wait, which the watch thread wakes.
  std::optional<X11Wait> x11Wait_;
  Uint32 wakeEvent_ = 0;
  std::unique_ptr<DescriptorWatch> watch_;
  KeyTranslator keys_;
  Beeper beeper_;
};

console_link::Result<std::unique_ptr<OpenWindow>, std::string> OpenWindow::Open() {
  if (auto why = StartVideo()) return *why;
  std::unique_ptr<OpenWindow> open(new OpenWindow);
  if (auto created = open->Create(); !created) return created.error();
  return open;
}

console_link::Result<void, std::string> OpenWindow::Create() {
  auto failed = [](const char* what) {
    return std::string("cannot open a window: ") + what + ": " + SDL_GetError();
  };
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
  Size size = OpeningSize({usable.w, usable.h});
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return failed("window");
  SDL_SetWindowMinimumSize(window_, console_link::kWidth, console_link::kHeight);
  // SDL's own renderer: the picture is small, its nearest-neighbour scaling is
  // exact on every machine, and no graphics driver is loaded for it.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return failed("renderer");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               console_link::kWidth, console_link::kHeight);
  if (texture_ == nullptr) return failed("texture");
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  x11Wait_ = X11Wait::Of(window_);
  if (!x11Wait_) {
    wakeEvent_ = SDL_RegisterEvents(1);
    if (wakeEvent_ == static_cast<Uint32>(-1)) return failed("events");
    auto watch = DescriptorWatch::Start([type = wakeEvent_] {
      SDL_Event wake{};
      wake.type = type;
      SDL_PushEvent(&wake);
    });
    if (!watch) return failed("watch thread");
    watch_ = std::move(*watch);
  }
  SDL_StartTextInput();
  Redraw();
  return {};
}

OpenWindow::~OpenWindow() {
  watch_.reset();
  beeper_.Close();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void OpenWindow::Show(const console_link::Pixels& pixels) {
  auto out = picture_.begin();
  for (const auto& row : pixels)
    for (std::uint8_t colour : row) *out++ = kPalette[colour & 3];
  Redraw();
}

void OpenWindow::Redraw() {
  SDL_UpdateTexture(texture_, nullptr, picture_.data(), console_link::kWidth * sizeof(Uint32));
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  Placement place = PicturePlacement({width, height});
  SDL_Rect destination{place.x, place.y, place.width, place.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
  DrawFailure(width, height);
  SDL_RenderPresent(renderer_);
}

void OpenWindow::ShowFailure(std::string_view line) {
  failure_ = line;
  Redraw();
}

// White on a black band across the bottom, over the picture where no border is
// left, in text of the picture's own size and rows, as the programs' sentences are.
void OpenWindow::DrawFailure(int width, int height) {
  if (failure_.empty()) return;
  const Placement place = PicturePlacement({width, height});
  const double scaleX = static_cast<double>(place.width) / console_link::kWidth;
  const double scaleY = static_cast<double>(place.height) / console_link::kHeight;
  const double cell = 8 * scaleX, row = 8 * scaleY;
  auto lines = console::common::WrapWords(
      failure_, static_cast<std::size_t>(std::max(static_cast<int>(width / cell) - 2, 1)));
  const int band = static_cast<int>(std::lround((static_cast<double>(lines.size()) + 1) * row));
  double y = height - band + row / 2;
  std::vector<SDL_Rect> lit;
  for (const std::string& text : lines) {
    AddTextRects(text, cell, y, scaleX, scaleY, lit);
    y += row;
  }
  SDL_Rect under{0, height - band, width, band};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderFillRect(renderer_, &under);
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
  SDL_RenderFillRects(renderer_, lit.data(), static_cast<int>(lit.size()));
}

void OpenWindow::Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) {
  // SDL's wait gathers the events once it wakes; where it is not needed, they
  // are gathered here. Either way they are gathered once per wake.
  auto now = std::chrono::steady_clock::now();
  if (x11Wait_) {
    // Events SDL holds already leave nothing to wait for.
    x11Wait_->Until(watch, SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ? now : deadline);
    SDL_PumpEvents();
  } else if (deadline <= now || AnyReadable(watch, now)) {
    SDL_PumpEvents();
  } else {
    // The watch thread wakes the wait when a descriptor is readable or the
    // deadline passes; SDL wakes it for the window's own events.
    watch_->Arm(watch, deadline);
    SDL_WaitEvent(nullptr);
    watch_->Disarm();
  }
  SDL_Event events[32];
  int got;
  while ((got = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
    for (int i = 0; i < got; ++i) Handle(events[i], input);
  beeper_.CloseWhenDone();
}

void OpenWindow::Handle(const SDL_Event& event, host::Input& input) {
  switch (event.type) {
    case SDL_QUIT:
      input.quit = true;
      return;
    case SDL_KEYDOWN:
      HandleKey(event.key, input);
      return;
    case SDL_TEXTINPUT:
      for (console_link::KeyRecord key : keys_.Text(event.text.text)) input.keys.push_back(key);
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          input.quit = true;
          return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Redraw();
          return;
        default:
          return;
      }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      Redraw();
      return;
    default:
      return;
  }
}

void OpenWindow::HandleKey(const SDL_KeyboardEvent& key, host::Input& input) {
  PressResult result =
      keys_.Press(KeyEventOf(key), key.repeat != 0 ? KeyPress::Repeat : KeyPress::First);
  if (result.key) input.keys.push_back(*result.key);
  switch (result.command) {
    case WindowCommand::None:
      return;
    case WindowCommand::ToggleFullscreen:
      ToggleFullscreen();
      return;
    case WindowCommand::Close:
      input.quit = true;
      return;
  }
}

void OpenWindow::ToggleFullscreen() {
  if (!fullscreen_) {
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    SDL_Rect screen{};
    if (HasWindowManager(window_) ||
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // Nobody would give SDL's full-screen window the screen's size, and SDL
      // would draw for a size the window does not have: it covers the screen itself.
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
    }
  } else {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)
      SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    // Without a window manager SDL keeps the full-screen size on the way back.
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
    SDL_SetWindowPosition(window_, windowedX_, windowedY_);
  }
  fullscreen_ = !fullscreen_;
  Redraw();
}

// Before the graphics mode the display is left alone: waiting is a plain poll.
class Window : public host::Backend {
 public:
  ~Window() override { RestoreDisplay(); }

  bool EnterGraphicsMode() override {
    if (open_) return true;
    auto opened = OpenWindow::Open();
    if (!opened) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, opened.error().c_str());
      return false;
    }
    open_ = std::move(*opened);
    return true;
  }
  void RestoreDisplay() override { open_.reset(); }
  void Show(const console_link::Pixels& pixels) override {
    if (open_) open_->Show(pixels);
  }
  void Beep() override {
    if (open_) open_->Beep();
  }
  bool ShowFailure(std::string_view sentence) override {
    if (!open_) return false;
    open_->ShowFailure(std::string(sentence) + " " + std::string(console::host::kPressKeyToClose));
    return true;
  }
  void Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) override {
    if (open_)
      open_->Wait(watch, deadline, input);
    else
      AnyReadable(watch, deadline);
  }

 private:
  std::unique_ptr<OpenWindow> open_;
};

}  // namespace

}  // namespace console::window

console::host::BackendResult MakeWindowBackendInModule() {
  // A first look only: the window itself opens with the graphics mode, after
  // the host has started the program.
  if (auto why = console::window::StartVideo()) return *why;
  SDL_Quit();
  return std::unique_ptr<console::host::Backend>(std::make_unique<console::window::Window>());
}
