/*
 * Finds a control's place in the view's table by name, and checks at compile time that the format
 * rows come before SELECT_ALL.
 */
#include "Controls.h"

namespace ot::controls
{
    static_assert (view[0].role == Role::checkBox && view[ot::formats::count - 1].role == Role::checkBox
                       && view[selectAll].role == Role::pushButton,
                   "the format rows lead the table");

    int indexOf (std::string_view name) noexcept
    {
        for (size_t i = 0; i < view.size(); ++i)
            if (name == view[i].name)
                return (int) i;

        return -1;
    }
} // namespace ot::controls
