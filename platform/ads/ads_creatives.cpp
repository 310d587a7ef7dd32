// Where ad pictures come from: the account service's creative endpoint, or pictures drawn here.
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <map>
#include <fstream>

#include "platform/ads/ads_core.h"
#include "platform/engine/assets.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/web.h"

namespace pelangi::ads {

// Supplies the picture for an ad, fetched over HTTP when a server is set and otherwise painted
// pixel by pixel. DefaultFetch is the way in, and each path through it calls done once: before
// returning when there is no server, from the web callback otherwise. A 204 reply is passed on as
// no fill, while other failures fall back to the painted picture, so a broken server does not fail
// the load. Apart from that, the machine's identifier is hashed into the hex text that consent
// debugging compares with its device list.
std::string MachineDigest(bool upper) {
  std::string id;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    // The second path is tried only if the first is missing or has an empty first line. getline
    // drops the newline, so it does not enter the digest.
    if (in && std::getline(in, id) && !id.empty()) break;
    id.clear();
  }
  if (id.empty()) {
    // The zeroed buffer and the length reduced by one keep the name terminated even if gethostname
    // cuts it short.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) id = host;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(id.data(), id.size(), md, &len, EVP_md5(), nullptr);
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first, so byte 0x3f becomes "3F"; the 16 bytes of an MD5 give 32 digits.
    out += digits[md[i] >> 4];
    out += digits[md[i] & 15];
  }
  return out;
}

namespace {

// 5x7 capitals for the label drawn into test creatives (only the letters it needs).
const std::map<char, std::array<const char*, 7>>& Glyphs() {
  static const std::map<char, std::array<const char*, 7>> g = {
      {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
      {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
      {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
      {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
      {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
      {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
      {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
      {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
      {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
  };
  return g;
}

void DrawLabel(Texture2D& tex, const std::string& text, int cx, int top, int scale, const Color& c) {
  // A character takes six columns, five for the glyph and one for the gap, less the gap after the
  // last. "TEST AD" at scale 9 is 7 * 54 - 9 = 369 pixels wide and, centred on 320, starts at 136.
  const int width = int(text.size()) * 6 * scale - scale;
  int x0 = cx - width / 2;
  for (char ch : text) {
    auto it = Glyphs().find(ch);
    if (it != Glyphs().end())
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (it->second[row][col] == '#')
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx) {
                int x = x0 + col * scale + dx, y = top + row * scale + dy;
                // Labels may be wider than the picture and are clipped here: at 64x36 "TEST AD" is
                // 82 pixels wide and starts at -9.
                if (x >= 0 && y >= 0 && x < tex.width() && y < tex.height()) tex.SetPixel(x, y, c);
              }
    // Characters without a glyph advance too, so a missing letter leaves a gap rather than closing
    // up the text.
    x0 += 6 * scale;
  }
}

}  // namespace

std::shared_ptr<Texture2D> MobileAds::MakeTestCreative(const std::string& format, int w, int h) {
  w = std::max(w, 64);
  // The minimum also keeps h - 1 from being zero, which the gradient divides by.
  h = std::max(h, 36);
  auto tex = std::make_shared<Texture2D>(w, h);
  tex->name = "TestAd_" + format;
  // Each format has its own sky so a person can tell them apart at a glance.
  Color top(0.16f, 0.55f, 0.95f, 1), bottom(0.75f, 0.92f, 1.f, 1);
  if (format == "interstitial") top = {0.55f, 0.25f, 0.85f, 1}, bottom = {1.f, 0.78f, 0.9f, 1};
  if (format == "rewarded") top = {0.95f, 0.55f, 0.1f, 1}, bottom = {1.f, 0.93f, 0.6f, 1};
  static const Color bands[7] = {{0.91f, 0.18f, 0.22f, 1}, {0.98f, 0.55f, 0.13f, 1}, {0.99f, 0.85f, 0.15f, 1},
                                 {0.3f, 0.75f, 0.3f, 1},   {0.15f, 0.6f, 0.9f, 1},   {0.3f, 0.3f, 0.75f, 1},
                                 {0.6f, 0.3f, 0.75f, 1}};
  // The arch is centred just past the last row, so only the upper part of its rings falls inside
  // the picture.
  const float cx = w * 0.5f, cy = h * 1.05f;
  const float outer = h * 0.95f, bandWidth = h * 0.06f;
  for (int y = 0; y < h; ++y) {
    const float t = float(y) / float(h - 1);
    const Color sky = top * (1 - t) + bottom * t;
    for (int x = 0; x < w; ++x) {
      Color c = sky;
      const float d = std::hypot(x - cx, y - cy);
      // Bands count inwards from the outer edge. At height 360 the edge is at 342 and a band is
      // 21.6 wide, so distance 300 gives 42 / 21.6 = 1.94, band 1; below 190.8 the index reaches 7
      // and the sky shows.
      const int band = int((outer - d) / bandWidth);
      // The distance test is needed as well as band >= 0: int() rounds towards zero, so a pixel
      // just outside the edge, at -0.5 bands, would otherwise count as band 0.
      if (d <= outer && band >= 0 && band < 7) c = bands[band];
      tex->SetPixel(x, y, c);
    }
  }
  const int scale = std::max(2, h / 40);
  // The dark copy, shifted by half a scale step, goes first so that the white text drawn next lies
  // on top as a shadowed label.
  DrawLabel(*tex, "TEST AD", w / 2 + scale / 2, h / 8 + scale / 2, scale, Color(0, 0, 0, 0.35f));
  DrawLabel(*tex, "TEST AD", w / 2, h / 8, scale, Color(1.f));
  // Ten scale steps down clears the seven-row title with three to spare: at height 360 the title
  // covers rows 45 to 107 and this line starts at 135.
  DrawLabel(*tex, "PELANGI", w / 2, h / 8 + scale * 10, std::max(1, scale / 2), Color(1.f));
  tex->Apply();
  return tex;
}

namespace {

MobileAds::Creative BuiltIn(const MobileAds::CreativeRequest& req) {
  MobileAds::Creative c;
  c.image = MobileAds::MakeTestCreative(req.format, 640, 360);
  c.adapter = "PelangiTestAdapter";
  return c;
}

// Ad unit ids contain a slash, which must not reach the query as it is: "1/2" becomes "1%2F2".
// Reading each byte as unsigned keeps the hex lookup from using a negative index for non-ASCII
// text.
std::string UrlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') out += char(ch);
    else out += '%', out += hex[ch >> 4], out += hex[ch & 15];
  }
  return out;
}

}  // namespace

void DefaultFetch(const MobileAds::CreativeRequest& req, const std::string& server,
                  std::function<void(std::optional<MobileAds::Creative>, std::optional<AdError>)> done) {
  if (server.empty()) {
    done(BuiltIn(req), std::nullopt);
    return;
  }
  // The account service answers GET /ads/creative with a PNG (200), or 204 when it has no ad.
  std::string base = server.find("://") == std::string::npos ? "http://" + server : server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The scheme default and the trimming of trailing slashes come first, so exactly one slash
  // separates the server from the path.
  const std::string url = base + Format("/ads/creative?format={0}&unit={1}&test={2}", UrlEncode(req.format),
                                        UrlEncode(req.unitId), req.testAd ? 1 : 0);
  WebOptions options;
  options.timeoutSeconds = 10.f;
  // 4 * 1,048,576 bytes, a limit of 4 MiB for the picture.
  options.maxBytes = size_t(4) << 20;
  // The callback holds its own copies of req and server, because the caller's references may be
  // gone when the reply arrives.
  Web::Get(url, [req, server, done = std::move(done)](const WebResponse& res) {
    if (res.status == 204) {
      done(std::nullopt, AdError{kErrorNoFill, kErrorDomain, "No fill."});
      return;
    }
    if (res.ok()) {
      auto tex = std::make_shared<Texture2D>();
      std::vector<uint8_t> bytes(res.body.begin(), res.body.end());
      // A successful reply whose body cannot be decoded falls through to the built-in picture at
      // the end, just as a failed request does.
      if (tex->LoadImage(bytes)) {
        tex->name = "Ad_" + req.format;
        MobileAds::Creative c;
        c.image = tex;
        c.clickUrl = res.header("X-Ad-Click-Url");
        c.adapter = "PelangiHouseAdapter";
        done(c, std::nullopt);
        return;
      }
      Log::Warning(Format("Ad creative from {0} is not a readable image; showing a built-in one.", server));
    } else {
      // A status of 0 means there is no HTTP code to report, so the transport's error text is
      // logged instead.
      std::string why = res.status ? Format("HTTP {0}", res.status) : res.errorText;
      Log::Warning(Format("Ad creative server {0} failed ({1}); showing a built-in creative.", server, why));
    }
    done(BuiltIn(req), std::nullopt);
  }, options);
}

}  // namespace pelangi::ads
