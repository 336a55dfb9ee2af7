#pragma once
// Profile pictures for the picture service: a symmetric 5 x 5 pattern in two colours, both
// drawn from a hash of the id, so one id always gets the same picture.

#include <string>
#include <string_view>

namespace qvs {

inline constexpr int kAvatarSize = 200;

// The PNG bytes of the picture of an id.
std::string avatarPng(std::string_view id);

}  // namespace qvs
