#pragma once

namespace korvatelis {

// Makes the program's pictures (":/korvatelis/...") available; safe to call any number of times.
void EnsureUiResources();

}  // namespace korvatelis
