/*
 * Holds three components that share no state. The rewarded placement loads at start and again
 * after each close. The device id helper turns an MD5 digest into hexadecimal text and logs it.
 * The banner routine tries a download first and falls back on the local picture, so the "ads"
 * material gets a texture either way.
 */
#include "ads/house_ads.h"

#include "ads/config.h"
#include "platform/backend.h"
#include "platform/digest.h"

namespace pelangi {

// ---- the plain rewarded placement -------------------------------------------------------------

Rewarded::Rewarded()
    : placement_(_rewardedAd, Config::Rewarded,
                 {.loadFailed =
                      [](const ads::LoadAdError& error) {
                        Log::Error("Rewarded ad failed to load an ad with error : " + error.GetMessage());
                      },
                  .loadedNothing = [] { Log::Error("Unexpected error: Rewarded load event fired with null ad and null error."); },
                  .closed = [] { Log::Message("Rewarded ad full screen content closed."); },
                  .reload = [this] { LoadRewardedAd(); }}) {}

void Rewarded::OnStart() { LoadRewardedAd(); }

void Rewarded::LoadRewardedAd() {
  // Also runs as the reload after a close, when the ad just shown is still held and has to be
  // destroyed first.
  if (_rewardedAd) DestroyRewardedAd();
  placement_.Load();
}

void Rewarded::ShowRewardedAd() {
  if (!placement_.ready()) {
    Log::Error("Rewarded ad is not ready yet.");
    return;
  }
  // Runs only when the reward is earned; closing the ad early logs no reward.
  placement_.Show([](ads::Reward reward) {
    Log::Message(Format("Rewarded ad granted a reward: {0} {1}", reward.amount, reward.type));
  });
}

void Rewarded::DestroyRewardedAd() {
  if (!_rewardedAd) return;
  Log::Message("Destroying rewarded ad.");
  placement_.Destroy();
}

// ---- the test device id ---------------------------------------------------------------------------

void TestAds::OnStart() { GetDeviceID(); }

// Writes two digits per byte, high half first: 0xA7 becomes "a7", and 0x05 becomes "05" with its
// zero kept.
std::string TestAds::HexOfDigest(const uint8_t* bytes, size_t count) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  // An MD5 digest has 16 bytes and already fills 32 digits. Shorter input is padded on the left: 2
  // bytes give 4 digits after 28 zeros.
  if (out.size() < 32) out.insert(0, 32 - out.size(), '0');
  return out;
}

std::string TestAds::GetDeviceID() {
  // On desktop the platform's stable installation id stands where a phone has its android_id.
  const auto md5 = Digest::Md5(Device::UniqueId());
  const std::string id = HexOfDigest(md5.data(), md5.size());
  Log::Message(id);
  return id;
}

// ---- the house-ad banner --------------------------------------------------------------------------

void AdsManager::OnStart() { InitializedAds(); }

void AdsManager::InitializedAds() {
  if (isInitialized) return;
  StartRoutine(LoadAds());
  // Set as soon as the routine is started, not when it finishes, so a second AdsManager starts no
  // parallel download and a failed one isn't repeated in this run.
  isInitialized = true;
}

std::string AdsManager::BannerUrl() {
  const std::string host = backend_client::AccountClient::ServerUrl();
  // An empty result means that no server is set; LoadAds then skips the download.
  return host.empty() ? std::string() : host + "/ads.png";
}

Routine AdsManager::LoadAds() {
  auto material = Resources::Load<Material>("ads");
  const std::string url = BannerUrl();
  std::shared_ptr<Texture2D> picture;
  if (!url.empty() && Device::HasInternet()) {
    WebOptions options;
    // Bounds the wait to 15 seconds and the body to 4 << 20 = 4,194,304 bytes, so a slow or
    // oversized answer ends in the local picture.
    options.timeoutSeconds = 15.f;
    options.maxBytes = size_t(4) << 20;
    WebResponse r = co_await Web::Get(url, options);
    if (r.ok()) {
      auto tex = std::make_shared<Texture2D>();
      // A successful response may still not be an image, so the texture is kept only once it has
      // decoded.
      if (tex->LoadImage(std::vector<uint8_t>(r.body.begin(), r.body.end()))) {
        tex->name = "ads (downloaded)";
        picture = tex;
      } else {
        Log::Warning("House ad from " + url + " is not a readable picture; showing the local one.");
      }
    } else {
      // A status of 0 means there was no HTTP answer, so the transport's error text is logged; a
      // 404 reads "HTTP 404".
      Log::Warning("House ad download from " + url + " failed (" +
                   (r.status ? "HTTP " + std::to_string(r.status) : r.errorText) + "); showing the local one.");
    }
  }
  if (!material) co_return;
  material->mainTexture = picture ? picture : Resources::Load<Texture2D>("ads");
}

}  // namespace pelangi
