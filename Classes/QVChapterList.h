#pragma once
// The fixed list of single-player chapters, in play order (the order of the chapter table,
// of the selection buttons, of the level-data file and of moving on to the next chapter),
// and the display names of the multiplayer topics.

#include <array>
#include <string>

struct QVChapterInfo {
    const char* internalName;    // key of the progress file and of "<name>Questions.json"
    const char* displayName;     // shown on screens
    const char* buttonPicture;   // chapter selection button
};

inline constexpr std::size_t kQVChapterCount = 16;

// The 16 chapters; a button's tag on the selection screen is its index + 1.
const std::array<QVChapterInfo, kQVChapterCount>& QVChapterList();
// The entry with this internal name (exact, case-sensitive), or nullptr.
const QVChapterInfo* QVChapterInfoForName(const std::string& internalName);
// Display name of a multiplayer topic by server category id; unknown ids are the first
// mixed bag.
std::string QVDisplayNameForCategoryId(const std::string& categoryId);
