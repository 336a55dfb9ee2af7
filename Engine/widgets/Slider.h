#pragma once
// Slider: a track picture, a fill picture that shows the value's fraction of the range, and
// an optional thumb at the end of the fill. Also a progress bar (thumb hidden, no touch).

#include <functional>
#include <string>

#include "base/Ptr.h"
#include "core/Touch.h"
#include "render/Sprite.h"

namespace kite {

class Slider : public Node, public TargetedTouchDelegate {
public:
    // How the fill shows a fraction: Crop cuts the picture (a bar that is revealed),
    // Scale squeezes it horizontally.
    enum class FillMode { Crop, Scale };

    // Pictures through the search paths; a missing one is an empty sprite (logged once).
    // thumb may be empty for a plain progress bar.
    static Slider* create(const std::string& track, const std::string& fill, const std::string& thumb);
    // thumb may be null.
    static Slider* createWithSprites(Sprite* track, Sprite* fill, Sprite* thumb);
    bool initWithSprites(Sprite* track, Sprite* fill, Sprite* thumb);

    // The range; the value is clamped into it again when it changes.
    void setMinimumValue(float v);
    void setMaximumValue(float v);
    float getMinimumValue() const { return min_; }
    float getMaximumValue() const { return max_; }
    // Clamped into [minimum, maximum].
    void setValue(float v);
    float getValue() const { return value_; }
    // Where the value sits in the range, 0..1 (0 for an empty range).
    float getFraction() const;

    void setFillMode(FillMode m);
    FillMode getFillMode() const { return fillMode_; }
    void setThumbVisible(bool v);
    bool isThumbVisible() const;

    // Dragging the thumb or tapping the track moves the value; off by default.
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchPriority(int p);
    int getTouchPriority() const { return touchPriority_; }
    // Called after the value changes through touch.
    void setOnValueChanged(std::function<void(Slider*, float)> fn) { onChanged_ = std::move(fn); }

    Sprite* getTrack() const { return track_.get(); }
    Sprite* getFill() const { return fill_.get(); }
    Sprite* getThumb() const { return thumb_.get(); }
    // The thumb's centre in the slider's own space.
    Vec2 getThumbPosition() const;

    bool touchBegan(Touch* t) override;
    void touchMoved(Touch* t) override;
    void touchEnded(Touch* t) override;
    void touchCancelled(Touch* t) override;
    void onEnter() override;
    void onExit() override;

protected:
    void layout();
    void applyFraction();
    void valueFromTouch(Touch* t);
    void registerTouch();
    void unregisterTouch();

    Ptr<Sprite> track_, fill_, thumb_;
    Rect fillRect_;  // the fill's whole picture
    float min_ = 0, max_ = 1, value_ = 0;
    FillMode fillMode_ = FillMode::Crop;
    bool touchEnabled_ = false, registered_ = false, tracking_ = false;
    int touchPriority_ = 0;
    std::function<void(Slider*, float)> onChanged_;
};

}  // namespace kite
