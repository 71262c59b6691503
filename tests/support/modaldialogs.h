// Acting on a modal window the code under test shows and waits on (exec()).
#pragma once

#include <QWidget>
#include <functional>

namespace sdtest {

// Runs act once on the next modal widget that is shown, from the event loop of its exec(); a
// modal widget already shown when this is called counts only after it closed. Gives up after a
// few thousand passes of the event loop without one.
void WhenModalShown(std::function<void(QWidget*)> act);

} // namespace sdtest
