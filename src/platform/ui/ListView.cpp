#include "ListView.h"

#include <QVBoxLayout>

namespace platform {

void ListView::placeCells(QWidget *section, const QList<Cell *> &cells)
{
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (Cell *cell : cells)
        column->addWidget(cell);
}

} // namespace platform
