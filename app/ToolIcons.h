#pragma once
#include <QIcon>

namespace app {

// The list tool bar's icons, drawn by us at run time.
enum class ToolIcon { Add, Edit, Delete, ImportFile, SaveFile, ImportDb, CheckAll, UncheckAll, Invert };

QIcon ToolBarIcon(ToolIcon which);

}  // namespace app
