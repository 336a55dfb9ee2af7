/*
 * Copies five texts into a new row. The row comes back autoreleased, so a caller that wants it
 * beyond the current frame has to retain it.
 */
#include "Classes/RankList.h"

RankList* RankList::create(const std::string& userId, const std::string& rank, const std::string& name,
                           const std::string& value, const std::string& valueText) {
    auto* row = new RankList();
    if (!row->init(userId, rank, name, value, valueText)) {
        // Gives back the reference that new created.
        row->release();
        return nullptr;
    }
    row->autorelease();
    return row;
}

bool RankList::init(const std::string& userId_, const std::string& rank_, const std::string& name_,
                    const std::string& value_, const std::string& valueText_) {
    userId = userId_;
    rank = rank_;
    name = name_;
    value = value_;
    valueText = valueText_;
    return true;
}
