// Client of the account service (server/backend/API.md): device login, account information,
// display name, device unlink, statistics, forgetting credentials.
//
// Every call returns at once; its answer comes later on the main thread through exactly one
// of its two callbacks (never inside the call). A call that cannot reach the service ends
// with an error after its timeout (10 s), so nothing waits forever. The service is found as
// --backend / PELANGI_BACKEND say, else the local provider (the game serves one on 127.0.0.1).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelangi::backend_client {

struct AccountError {
  int httpStatus = 0;      // 0: no answer (no internet, unreachable, timed out)
  std::string error;       // "NameTaken", "TicketExpired", "NoInternet", "ServiceUnreachable", ...
  std::string message;     // written for the player
  std::string GenerateErrorReport() const;  // one line for the log: "NameTaken (409): That name..."
};

struct LoginResult {
  std::string playerId;
  bool newlyCreated = false;
};

struct AccountInfo {
  std::string playerId;
  std::optional<std::string> displayName;  // none until one was chosen
};

struct StatisticUpdate {
  std::string name;
  int64_t value = 0;
};

// A pass for one room service: the sealed token the game carries in its Hello (it cannot read
// it), and the connection's two keys, which the token carries for the room service too.
struct ConnectToken {
  std::vector<uint8_t> token;
  std::vector<uint8_t> clientToServerKey, serverToClientKey;  // 32 bytes each
  std::string playerId, displayName;
  int64_t expiresMs = 0;  // unix ms; a token is for connecting at once, not for keeping
};
using ErrorCallback = std::function<void(const AccountError&)>;

class AccountClient {
 public:
  static void SetTitleId(const std::string& titleId);  // six hexadecimal digits
  static const std::string& TitleId();

  // Where the service is: "http://127.0.0.1:27780", "https://accounts.example.org", or
  // HOST:PORT for http. "" goes back to PELANGI_BACKEND, else the local provider.
  static void SetServerUrl(const std::string& url);
  static std::string ServerUrl();  // "" when none is known
  // Called (main thread) when no address is configured; gives the address of a service it
  // serves or found on this machine. False: there is none.
  using LocalServerProvider = std::function<bool(std::string& url)>;
  static void SetLocalServerProvider(LocalServerProvider provider);

  static void LoginWithDeviceId(const std::string& deviceId, bool createAccount,
                                std::function<void(const LoginResult&)> onSuccess, ErrorCallback onError);
  static void GetAccountInfo(std::function<void(const AccountInfo&)> onSuccess, ErrorCallback onError);
  static void UpdateDisplayName(const std::string& name, std::function<void(const std::string& stored)> onSuccess,
                                ErrorCallback onError);
  static void UnlinkDeviceId(const std::string& deviceId, std::function<void()> onSuccess, ErrorCallback onError);
  static void UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, std::function<void()> onSuccess,
                                     ErrorCallback onError);
  // A connect token for the room service at `roomService` ("HOST:PORT" as the game dials it),
  // for the logged-in player (errors: NotAuthenticated, NoDisplayName, ConnectTokensUnavailable).
  static void RequestConnectToken(const std::string& roomService,
                                  std::function<void(const ConnectToken&)> onSuccess,
                                  ErrorCallback onError);
  // Forgets the session here and ends it at the service (no answer is awaited).
  static void ForgetAllCredentials();

  static bool IsLoggedIn();
  static const std::string& PlayerId();  // "" until a login succeeded

  // For the other service clients: runs `then` with a session, logging this device in first
  // when there is none (the account is created on first use). Answers on the main thread.
  static void EnsureSession(std::function<void()> then, ErrorCallback onError);
  // A signed-in call of the service's API; for the other clients of the same service.
  static void Call(const std::string& path, const std::string& jsonBody, float timeoutSeconds,
                   std::function<void(const std::string& jsonAnswer)> onSuccess, ErrorCallback onError);

  static void Reset();  // forgets title id, session, address and provider (tests)
};

}  // namespace pelangi::backend_client
