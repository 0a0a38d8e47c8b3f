#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "wren_online.h"

namespace wren::online {

// What a product asks at start-up (wren_online_ensure), its address already DeskBase's.
struct EnsureRequest {
  std::string desk_base;
  std::string licence_path;
  std::string keyring;
  std::string product;
  std::optional<std::string> order_key;
  int renew_days = 7;
  std::chrono::milliseconds timeout{5000};
};

// What it found (wren_online_start).
struct Start {
  wren_online_state state = WREN_ONLINE_NEEDS_ACTIVATION;
  std::optional<std::string> licence;
  int days_left = -1;
  std::string code;
  std::string page_url;
  std::string message;
};

// The states the product may run in.
bool MayRun(wren_online_state state);

// The start-up decision. WREN_ERROR_NOT_A_KEY for a keyring that is none; a fault of libwren as its status.
wren_status Ensure(const EnsureRequest& request, Start& start);

}  // namespace wren::online
