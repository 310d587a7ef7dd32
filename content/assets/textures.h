// Texture and sprite generators for the interface and the world.
//
// Everything here draws on the CPU at start-up with anti-aliased edges; colours are straight
// (not premultiplied) RGBA. Sprites with a border are meant for sliced drawing.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace pelangi::content {

std::shared_ptr<Texture2D> VerticalGradient(int width, int height, const Color& top,
                                            const Color& bottom);
std::shared_ptr<Texture2D> HorizontalGradient(int width, int height, const Color& left,
                                              const Color& right);
// Bands stripeWidth pixels wide, alternating a and b; diagonal bands at 45 degrees when asked.
std::shared_ptr<Texture2D> Stripes(int width, int height, const Color& a, const Color& b,
                                   int stripeWidth, bool vertical = true, bool diagonal = false);
std::shared_ptr<Texture2D> Checker(int width, int height, const Color& a, const Color& b, int cell);

// A rounded rectangle filling a size x size texture: fill inside, a border of borderWidth
// pixels in border (borderWidth 0: none). Its slicing border covers the corner.
std::shared_ptr<Sprite> PanelSprite(int size, float cornerRadius, const Color& fill,
                                    float borderWidth = 0.f,
                                    const Color& border = Color(0, 0, 0, 1));
std::shared_ptr<Sprite> CircleSprite(int size, const Color& color = Color(1.f));  // a filled disc
// A ring whose outer edge touches the texture edge; thickness in pixels.
std::shared_ptr<Sprite> RingSprite(int size, float thickness, const Color& color = Color(1.f));

// Text drawn with DejaVu Sans at pixelHeight (line height), in color over background, with
// padding pixels around; '\n' starts a new line. An unreadable font gives a 1x1 texture and
// an error in the log.
std::shared_ptr<Texture2D> TextTexture(std::string_view utf8, int pixelHeight,
                                       const Color& color = Color(1.f),
                                       const Color& background = Color(0.f), int padding = 2);

enum class Icon { ArrowLeft, ArrowRight, Play, Lock, Close, Gear, Car, Chat, Dance, Card, TurnLeft, TurnRight, Horn, Count };
const char* IconName(Icon icon);  // "ArrowLeft", ... (the last part of its resource path)
// White (or color) shape on transparent, size x size.
std::shared_ptr<Sprite> IconSprite(Icon icon, int size = 128, const Color& color = Color(1.f));

// A rounded button face, slightly lighter at the top so a tint still reads as raised.
std::shared_ptr<Sprite> ButtonSprite();

}  // namespace pelangi::content
