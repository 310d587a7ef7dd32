#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/app/app.h"
#include "platform/engine/render.h"

namespace pelangi {
namespace {
// The whole string must be the number. from_chars writes out before the end check, so "60s"
// returns false but leaves 60 in out.
bool ToInt(const std::string& s, int64_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ToFloat(const std::string& s, float& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars also reads "nan", which compares false with both limits of --render-scale and would
  // pass them, so it is stopped here.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
}  // namespace

const char* AppUsage() {
  return "usage: pelangi [options]\n"
         "       pelangi settings [--data-dir DIR] list | get KEY | set-int KEY N |\n"
         "                        set-float KEY X | set-string KEY TEXT | delete KEY | delete-all\n"
         "       pelangi tool prepare-vehicle [TEMPLATE]   (no TEMPLATE: list the vehicle templates)\n"
         "options:\n"
         "  --headless          no window, no GPU, no sound; simulated time\n"
         "  --offscreen         draw without a display (SDL offscreen driver); simulated time\n"
         "  --realtime          with --headless or --offscreen: one 1/60 s frame per 1/60 s of\n"
         "                      wall time, so copies of the game meet online as players would\n"
         "  --fullscreen        start fullscreen\n"
         "  --frames N          quit after N frames\n"
         "  --size WxH          window size (default 1280x720)\n"
         "  --render-scale F    draw the 3D world at F (0.25 to 1) of the resolution, for this run\n"
         "                      (stored: settings set-float RenderScale F; default 0.75)\n"
         "  --anti-aliasing M   smooth the 3D world's edges this run: off (default), filter,\n"
         "                      msaa2 or msaa4 (stored: settings set-string AntiAliasing M)\n"
         "  --screenshot FILE   write a PNG of the final frame\n"
         "  --script FILE       play a script of taps, keys and waits\n"
         "  --log FILE          append every log line, with its level, to FILE\n"
         "  --data-dir DIR      folder of the stored settings\n"
         "  --rooms HOST:PORT   room service address\n"
         "  --backend URL       account service address\n"
         "  --scene NAME        first scene (default Menu)\n";
}

bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--offscreen") {
      o.offscreen = true;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      if (!ToInt(v, o.frames) || o.frames < 0) {
        error = "--frames needs a whole number, not '" + v + "'";
        return false;
      }
    } else if (a == "--size") {
      if (!value(v)) return false;
      int64_t w = 0, h = 0;
      size_t x = v.find('x');
      if (x == std::string::npos || !ToInt(v.substr(0, x), w) || !ToInt(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 16384 || h > 16384) {
        error = "--size needs WIDTHxHEIGHT such as 1280x720, not '" + v + "'";
        return false;
      }
      o.width = int(w);
      o.height = int(h);
    } else if (a == "--render-scale") {
      if (!value(v)) return false;
      if (!ToFloat(v, o.renderScale) || o.renderScale < 0.25f || o.renderScale > 1.f) {
        error = "--render-scale needs a number from 0.25 to 1 such as 0.75, not '" + v + "'";
        return false;
      }
    } else if (a == "--anti-aliasing") {
      if (!value(o.antiAliasing)) return false;
      AntiAliasing mode;
      if (!AntiAliasingFromName(o.antiAliasing, mode)) {
        error = "--anti-aliasing needs off, filter, msaa2 or msaa4, not '" + o.antiAliasing + "'";
        return false;
      }
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--log") {
      if (!value(o.logFile)) return false;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return false;
    } else if (a == "--rooms") {
      if (!value(o.rooms)) return false;
    } else if (a == "--backend") {
      if (!value(o.backend)) return false;
    } else if (a == "--scene") {
      if (!value(o.firstScene)) return false;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

}  // namespace pelangi
