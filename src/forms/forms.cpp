// Stand-in until the forms are built.
#include "forms/forms.h"

#include "driver/program.h"
#include "screen/screen_images.h"

namespace qm {

void RunForm(Program& p, AppKind) {
  ShowScreen(p.con, FormScreen());
  FadeIn(p.con, p.palette, 1);
}

}  // namespace qm
