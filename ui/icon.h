// The icon of the game's windows. There is none yet; when there is, it comes
// from here and both windows pick it up.
#pragma once

#include <QIcon>

namespace tarvokia {

QIcon gameIcon();

} // namespace tarvokia
