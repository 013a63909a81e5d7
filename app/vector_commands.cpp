// The design's commands on the structure of the selection: guide
// properties, grouping, alignment, joining and closing, text into curves or
// lines, and rasters.

#include <QApplication>

#include "app/brantol_cad_doc.h"
#include "cad/guide_line.h"
#include "ui/guide_dialog.h"

void BrantolCadDoc::EditGuideProperties(kxGuideLine* guide, kxCadImageView* view)
{
    if (guide == nullptr) {
        return;
    }
    uiGuidePropertiesDialog dialog(guide, view, this, QApplication::activeWindow());
    dialog.exec();
}
