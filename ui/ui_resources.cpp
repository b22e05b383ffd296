#include "ui/ui_resources.h"

#include <QtGlobal>

// The pictures live in a static library, whose resource registration the linker drops unless
// something calls it; Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterKorvatelisResources() { Q_INIT_RESOURCE(korvatelis); }

namespace korvatelis {

void EnsureUiResources() {
  static const bool registered = (RegisterKorvatelisResources(), true);
  Q_UNUSED(registered);
}

}  // namespace korvatelis
