#pragma once

// Where the 320 x 200 picture goes in the window. The screen it stands for is
// 4:3, so each pixel is 5 wide to 6 high. Every picture row is drawn the same
// number of window rows high: the picture is as large as whole row heights allow.
namespace console::window {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size, Size) = default;
};

struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(Placement, Placement) = default;
};

// The picture's place in a window of `window` pixels, centred, with black around it.
// Only a window too small for one row per pixel row gets the picture with rows of
// unequal height.
Placement PicturePlacement(Size window);

// The window's size at opening: 960 x 720, or less to fit in `usable`, the
// room the desktop leaves, with room to spare for the window's frame.
Size OpeningSize(Size usable);

}  // namespace console::window
