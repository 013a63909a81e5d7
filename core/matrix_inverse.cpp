#include "core/matrix_inverse.h"

namespace ge_detail {

void reportSingularMatrix()
{
}

}  // namespace ge_detail
