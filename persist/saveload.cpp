#include "persist/saveload.h"

namespace tarvokia {

// Saving and loading come with the record files.
void SaveGame_Click(Game&) {}
void LoadGame_Click(Game&) {}

} // namespace tarvokia
