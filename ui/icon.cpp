#include "ui/icon.h"

namespace tarvokia {

QIcon gameIcon() {
    return {};
}

} // namespace tarvokia
