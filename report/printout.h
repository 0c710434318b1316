#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTextCharFormat>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QTextCursor;
class QTextTable;

// A small document layer for printed reports: a body of elements that flows over as many
// pages as it needs, with a header and a footer drawn on every page. Elements are values:
// adding one stores a copy, so an element may be changed and added again elsewhere without
// altering what was added before. Sizes and margins are in millimetres.
namespace Printout {

class Flow;

// Anything that can be placed in a report, a header, a footer or a table cell.
class Element
{
public:
    virtual ~Element() = default;
    virtual std::unique_ptr<Element> clone() const = 0;

    // Places the element in a paragraph of its own at the end of the flow.
    virtual void addTo(Flow &flow, Qt::Alignment alignment, const QColor &background) const;
    // Writes the element at the cursor, inside the current paragraph.
    virtual void insert(QTextCursor &cursor, const Flow &flow) const = 0;
};

// An ordered list of element copies, each with its alignment and background.
class ElementList
{
public:
    ElementList() = default;
    ElementList(const ElementList &other);
    ElementList &operator=(const ElementList &other);
    ElementList(ElementList &&) = default;
    ElementList &operator=(ElementList &&) = default;

    void add(const Element &element, Qt::Alignment alignment, const QColor &background = QColor());
    // Continues the last paragraph instead of starting a new one.
    void addInline(const Element &element);
    void writeTo(Flow &flow) const;

private:
    struct Entry
    {
        std::unique_ptr<Element> element;
        Qt::Alignment alignment;
        QColor background;
        bool isInline = false;
    };
    std::vector<Entry> mEntries;
};

class TextElement : public Element
{
public:
    explicit TextElement(const QString &text = QString());

    void setText(const QString &text) { mText = text; }
    TextElement &operator<<(const QString &more);
    void setPointSize(qreal pointSize);
    void setBold(bool bold);

    std::unique_ptr<Element> clone() const override;
    void insert(QTextCursor &cursor, const Flow &flow) const override;

private:
    QString mText;
    QTextCharFormat mFormat; // only what was set; the rest comes from the default font
};

// A thin line across the width of the page or cell.
class HLineElement : public Element
{
public:
    std::unique_ptr<Element> clone() const override;
    void insert(QTextCursor &cursor, const Flow &flow) const override;
};

// An image at a size in millimetres. With only the width or only the height given, the other
// follows the image's aspect ratio; with neither, the image keeps the size its resolution gives.
class ImageElement : public Element
{
public:
    explicit ImageElement(const QImage &image);

    void setWidth(qreal millimetres) { mWidth = millimetres; }
    void setHeight(qreal millimetres) { mHeight = millimetres; }
    QSizeF sizeInMillimetres() const;

    std::unique_ptr<Element> clone() const override;
    void insert(QTextCursor &cursor, const Flow &flow) const override;

private:
    QImage mImage;
    qreal mWidth = 0;
    qreal mHeight = 0;
};

// Numbers that only the page being drawn knows.
enum class Variable { PageNumber, PageCount };

class VariableElement : public Element
{
public:
    explicit VariableElement(Variable variable)
        : mVariable(variable)
    {
    }

    std::unique_ptr<Element> clone() const override;
    void insert(QTextCursor &cursor, const Flow &flow) const override;

private:
    Variable mVariable;
};

class Cell
{
public:
    void setRowSpan(int rows) { mRowSpan = qMax(1, rows); }
    void setColumnSpan(int columns) { mColumnSpan = qMax(1, columns); }
    int rowSpan() const { return mRowSpan; }
    int columnSpan() const { return mColumnSpan; }
    void setBackground(const QBrush &brush) { mBackground = brush; }
    QBrush background() const { return mBackground; }
    // The horizontal part of the alignment places the element in its paragraph; the vertical
    // part places the cell's content in the cell (the last element added decides).
    void addElement(const Element &element, Qt::Alignment alignment = Qt::AlignLeft);

    const ElementList &elements() const { return mElements; }
    Qt::Alignment verticalAlignment() const { return mVerticalAlignment; }

private:
    int mRowSpan = 1;
    int mColumnSpan = 1;
    QBrush mBackground;
    Qt::Alignment mVerticalAlignment = Qt::AlignTop;
    ElementList mElements;
};

// A table as wide as the space it is placed in. It has as many rows and columns as its
// cells reach; header rows are repeated at the top of every page the table continues on.
class TableElement : public Element
{
public:
    void setHeaderRowCount(int rows) { mHeaderRowCount = rows; }
    // The inner cell margin, in millimetres.
    void setPadding(qreal millimetres) { mPadding = millimetres; }
    Cell &cell(int row, int column) { return mCells[{row, column}]; }

    int rowCount() const;
    int columnCount() const;

    std::unique_ptr<Element> clone() const override;
    void addTo(Flow &flow, Qt::Alignment alignment, const QColor &background) const override;
    void insert(QTextCursor &cursor, const Flow &flow) const override;

private:
    QTextTable *place(QTextCursor &cursor, const Flow &flow) const;

    int mHeaderRowCount = 0;
    qreal mPadding = 0.5;
    std::map<std::pair<int, int>, Cell> mCells;
};

// Content repeated on every page: the report's header above the body, its footer below.
class Header
{
public:
    explicit Header(const QFont &defaultFont)
        : mDefaultFont(defaultFont)
    {
    }

    void addElement(const Element &element, Qt::Alignment alignment = Qt::AlignLeft);
    void addInlineElement(const Element &element);
    void addVariable(Variable variable);
    QFont defaultFont() const { return mDefaultFont; }
    void setDefaultFont(const QFont &font) { mDefaultFont = font; }

    const ElementList &elements() const { return mElements; }

private:
    QFont mDefaultFont;
    ElementList mElements;
};

class Report
{
public:
    Report();

    // Drawn at the top of every page.
    Header &header() { return mHeader; }
    // Drawn at the bottom of every page.
    Header &footer() { return mFooter; }
    void addElement(const Element &element, Qt::Alignment alignment = Qt::AlignLeft,
                    const QColor &background = QColor());

    // The page size and margins for a device that has not been set up otherwise.
    static void setUpPage(QPagedPaintDevice *device);
    // Paints every page on the device, with its page layout and resolution; false when the
    // device cannot be painted on or its output could not be finished.
    bool print(QPagedPaintDevice *device) const;

private:
    QFont mDefaultFont;
    Header mHeader;
    Header mFooter;
    ElementList mBody;
};

} // namespace Printout
