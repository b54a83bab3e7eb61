#include "process/child_descriptors.h"

namespace platform {

void CloseInheritedDescriptors(posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addclosefrom_np(actions, 3);
}

}  // namespace platform
