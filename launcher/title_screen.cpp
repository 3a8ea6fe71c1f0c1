#include <array>
#include <span>

#include "launcher/steps.h"
#include "services/screen.h"

namespace launcher {
namespace {

using services::Colour;
using services::Point;

// The flask's outline: two sides and the top edge, closed by the lower half of an ellipse.
constexpr Colour kOutlineColour = Colour::White;
constexpr Point kFlaskTopLeft{20, 20};
constexpr Point kFlaskFootLeft{20, 60};
constexpr Point kFlaskTopRight{60, 20};
constexpr Point kFlaskFootRight{60, 60};
constexpr Point kBowlCentre{40, 60};
constexpr int kBowlRadius = 20;
constexpr double kBowlStartAngle = 3.2;
constexpr double kBowlEndAngle = 0.01;

// The strokes across the flask, drawn in this order; later ones win where they cross.
struct Stroke {
  Point from;
  Point to;
  Colour colour;
};
constexpr std::array<Stroke, 8> kFlaskStrokes{{
    {{30, 20}, {60, 60}, Colour::LightCyan},
    {{20, 30}, {52, 72}, Colour::LightCyan},
    {{44, 21}, {59, 39}, Colour::LightRed},
    {{43, 21}, {59, 40}, Colour::LightRed},
    {{42, 21}, {58, 40}, Colour::LightRed},
    {{21, 48}, {42, 76}, Colour::LightRed},
    {{21, 50}, {41, 76}, Colour::LightRed},
    {{21, 51}, {40, 76}, Colour::LightRed},
}};

constexpr double kMonogramPause = 0.5;

// The monogram "TVS", each letter one open polyline inside its own box.
constexpr Colour kMonogramColour = Colour::LightCyan;
constexpr std::array<Point, 4> kLetterT{{{29, 43}, {29, 22}, {26, 22}, {33, 22}}};
constexpr std::array<Point, 4> kLetterV{{{40, 39}, {43, 54}, {44, 54}, {47, 39}}};
constexpr std::array<Point, 6> kLetterS{
    {{54, 57}, {50, 57}, {50, 60}, {54, 60}, {54, 63}, {50, 63}}};

constexpr PlacedText kPublisherLine{17, 1, "Tessavon"};
constexpr PlacedText kTagline{18, 1, "For Universities & Schools."};
constexpr double kSeriesLinePause = 1.0;
constexpr PlacedText kSeriesLine{5, 10, "Series: Korvalindemaxion"};

void DrawFlaskOutline() {
  services::Line(kFlaskTopLeft, kFlaskFootLeft, kOutlineColour);
  services::Line(kFlaskTopLeft, kFlaskTopRight, kOutlineColour);
  services::LineFromPen(kFlaskFootRight, kOutlineColour);
  services::Arc(kBowlCentre, kBowlRadius, kOutlineColour, kBowlStartAngle, kBowlEndAngle);
}

void DrawFlaskStrokes() {
  for (const Stroke& stroke : kFlaskStrokes) {
    services::Line(stroke.from, stroke.to, stroke.colour);
  }
}

// The first segment joins the first two vertices; each further one starts at the pen.
void DrawPolyline(std::span<const Point> vertices, Colour colour) {
  services::Line(vertices[0], vertices[1], colour);
  for (const Point vertex : vertices.subspan(2)) {
    services::LineFromPen(vertex, colour);
  }
}

void DrawMonogram() {
  DrawPolyline(kLetterT, kMonogramColour);
  DrawPolyline(kLetterV, kMonogramColour);
  DrawPolyline(kLetterS, kMonogramColour);
}

}  // namespace

void DrawFlaskLogo() {
  DrawFlaskOutline();
  DrawFlaskStrokes();
  services::Pause(kMonogramPause);
  DrawMonogram();
}

void ShowTitleScreen() {
  DrawFlaskLogo();
  PrintPlaced(kPublisherLine);
  PrintPlaced(kTagline);
  services::Pause(kSeriesLinePause);
  PrintPlaced(kSeriesLine);
  WaitForSpaceBar();
}

}  // namespace launcher
