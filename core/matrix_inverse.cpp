#include "core/matrix_inverse.h"

#include "platform/message_service.h"

namespace ge_detail {

void reportSingularMatrix()
{
    showPlainMessage("Geometry Error", MB_OK);
}

}  // namespace ge_detail
