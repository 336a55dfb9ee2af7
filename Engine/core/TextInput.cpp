/*
 * Moves keyboard focus between delegates, changing current_ before the old delegate's
 * didDetachWithIME runs, so that callback already sees the new state.
 */
#include "core/TextInput.h"

namespace kite {

void TextInputDispatcher::attach(TextInputDelegate* d) {
    if (!d || current_ == d) return;
    TextInputDelegate* old = current_;
    current_ = d;
    if (old) old->didDetachWithIME();
    if (keyboard_) keyboard_(true);
}

void TextInputDispatcher::detach(TextInputDelegate* d) {
    if (!d || current_ != d) return;
    current_ = nullptr;
    if (keyboard_) keyboard_(false);
    d->didDetachWithIME();
}

}  // namespace kite
