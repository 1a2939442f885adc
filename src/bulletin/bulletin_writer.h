#pragma once
// Stage: set the derived figures of gTallies and write the bulletin files.
namespace verla {
void WriteBulletins();
}
