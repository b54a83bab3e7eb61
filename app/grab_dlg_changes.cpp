// "Encode only what changed": the check box and what the cycle keeps for it.
#include "app/grab_dlg.h"
#include "res/control_ids.h"

namespace app {

using namespace res;

void CGrabDlg::OnChangesOnly() {
    values_.changesOnly = dialog_.IsChecked(IDC_CHANGES_ONLY) ? 1 : 0;
    // Off: nothing kept; on: the next frame is coded whole.
    ForgetChanges();
}

bool CGrabDlg::ChangesOnlyNow() const {
    return values_.changesOnly != 0 && values_.settings.imageFormat == settings::kFormatJpeg;
}

void CGrabDlg::ForgetChanges() {
    changesEncoder_.Reset();
    changeWatch_.Reset();
}

imagefile::FrameChanges ChangesOf(const grab::FrameDamage& damage) {
    imagefile::FrameChanges changes;
    changes.known = damage.known;
    changes.whole = damage.whole;
    changes.damaged = damage.damaged;
    changes.sampled = damage.sampled;
    return changes;
}

}  // namespace app
