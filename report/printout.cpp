#include "report/printout.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTextTable>

namespace Printout {

namespace {

constexpr qreal MillimetresPerInch = 25.4;
// Space between the header, the body and the footer.
constexpr qreal BandGap = 3;
constexpr qreal TableBorder = 0.2;
constexpr qreal PageMargin = 15;

constexpr int ImageObjectType = QTextFormat::UserObject + 1;
constexpr int ImageProperty = QTextFormat::UserProperty + 1;
constexpr int ImageSizeProperty = QTextFormat::UserProperty + 2;

// Draws the images of image elements at the size, in device pixels, stored with them.
class ImageObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        return format.property(ImageSizeProperty).toSizeF();
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        painter->drawImage(rect, format.property(ImageProperty).value<QImage>());
    }
};

} // namespace

// What the elements of one document need to know about the page they are laid out for.
struct PageContext
{
    qreal dotsPerMillimetre = 1;
    // Lengths in text formats (padding, borders) are in the toolkit's logical pixels, which
    // the layout scales to the device.
    qreal formatUnitsPerMillimetre = 1;
    int pageNumber = 1;
    int pageCount = 1;
};

// Writes elements one after another into a document, a header band or a table cell.
class Flow
{
public:
    Flow(const QTextCursor &cursor, const PageContext &page)
        : mCursor(cursor)
        , mPage(page)
    {
    }

    const PageContext &page() const { return mPage; }
    qreal devicePixels(qreal millimetres) const { return millimetres * mPage.dotsPerMillimetre; }
    qreal formatLength(qreal millimetres) const { return millimetres * mPage.formatUnitsPerMillimetre; }

    // A paragraph for the next element: the current one while nothing has been written to it.
    QTextCursor &openBlock(Qt::Alignment alignment, const QColor &background)
    {
        QTextBlockFormat format;
        format.setAlignment(alignment & Qt::AlignHorizontal_Mask);
        if (background.isValid())
            format.setBackground(background);
        if (mBlockUsed)
            mCursor.insertBlock(format, QTextCharFormat());
        else
            mCursor.setBlockFormat(format);
        mBlockUsed = true;
        return mCursor;
    }

    QTextCursor &continueBlock()
    {
        mBlockUsed = true;
        return mCursor;
    }

    // A table goes after the current paragraph. The document needs a paragraph before every
    // table; when nothing has been written to it, it is made too small to be seen.
    QTextCursor &openFrame()
    {
        if (!mBlockUsed) {
            QTextCharFormat invisible;
            invisible.setFontPointSize(0.1);
            mCursor.setBlockCharFormat(invisible);
        }
        return mCursor;
    }

    // The cursor has been moved into the fresh paragraph behind a table, which has taken over
    // the character format of the paragraph before it.
    void closeFrame()
    {
        mCursor.setBlockCharFormat(QTextCharFormat());
        mBlockUsed = false;
    }

private:
    QTextCursor mCursor;
    const PageContext &mPage;
    bool mBlockUsed = false;
};

void Element::addTo(Flow &flow, Qt::Alignment alignment, const QColor &background) const
{
    insert(flow.openBlock(alignment, background), flow);
}

// ---- ElementList ----

ElementList::ElementList(const ElementList &other)
{
    *this = other;
}

ElementList &ElementList::operator=(const ElementList &other)
{
    if (this == &other)
        return *this;
    mEntries.clear();
    for (const Entry &entry : other.mEntries)
        mEntries.push_back({entry.element->clone(), entry.alignment, entry.background, entry.isInline});
    return *this;
}

void ElementList::add(const Element &element, Qt::Alignment alignment, const QColor &background)
{
    mEntries.push_back({element.clone(), alignment, background, false});
}

void ElementList::addInline(const Element &element)
{
    mEntries.push_back({element.clone(), Qt::AlignLeft, QColor(), true});
}

void ElementList::writeTo(Flow &flow) const
{
    for (const Entry &entry : mEntries) {
        if (entry.isInline)
            entry.element->insert(flow.continueBlock(), flow);
        else
            entry.element->addTo(flow, entry.alignment, entry.background);
    }
}

// ---- TextElement ----

TextElement::TextElement(const QString &text)
    : mText(text)
{
}

TextElement &TextElement::operator<<(const QString &more)
{
    mText += more;
    return *this;
}

void TextElement::setPointSize(qreal pointSize)
{
    mFormat.setFontPointSize(pointSize);
}

void TextElement::setBold(bool bold)
{
    mFormat.setFontWeight(bold ? QFont::Bold : QFont::Normal);
}

std::unique_ptr<Element> TextElement::clone() const
{
    return std::make_unique<TextElement>(*this);
}

void TextElement::insert(QTextCursor &cursor, const Flow &) const
{
    // The layout drops an empty paragraph between two tables; a zero-width space keeps a
    // blank line one line high wherever it stands.
    cursor.insertText(mText.isEmpty() ? QString(QChar(0x200B)) : mText, mFormat);
}

// ---- HLineElement ----

std::unique_ptr<Element> HLineElement::clone() const
{
    return std::make_unique<HLineElement>(*this);
}

void HLineElement::insert(QTextCursor &cursor, const Flow &) const
{
    QTextBlockFormat ruled;
    ruled.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    cursor.mergeBlockFormat(ruled);
}

// ---- ImageElement ----

ImageElement::ImageElement(const QImage &image)
    : mImage(image)
{
}

QSizeF ImageElement::sizeInMillimetres() const
{
    const QSizeF pixels = mImage.size();
    if (pixels.isEmpty() || (mWidth > 0 && mHeight > 0))
        return QSizeF(mWidth, mHeight);
    if (mWidth > 0)
        return QSizeF(mWidth, mWidth * pixels.height() / pixels.width());
    if (mHeight > 0)
        return QSizeF(mHeight * pixels.width() / pixels.height(), mHeight);
    // Neither given: one pixel per 1/96 inch, the resolution images are made for on screen.
    return pixels * (MillimetresPerInch / 96);
}

std::unique_ptr<Element> ImageElement::clone() const
{
    return std::make_unique<ImageElement>(*this);
}

void ImageElement::insert(QTextCursor &cursor, const Flow &flow) const
{
    const QSizeF millimetres = sizeInMillimetres();
    QTextCharFormat format;
    format.setObjectType(ImageObjectType);
    format.setProperty(ImageProperty, mImage);
    format.setProperty(ImageSizeProperty,
                       QSizeF(flow.devicePixels(millimetres.width()), flow.devicePixels(millimetres.height())));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

// ---- VariableElement ----

std::unique_ptr<Element> VariableElement::clone() const
{
    return std::make_unique<VariableElement>(*this);
}

void VariableElement::insert(QTextCursor &cursor, const Flow &flow) const
{
    const int value = mVariable == Variable::PageNumber ? flow.page().pageNumber : flow.page().pageCount;
    cursor.insertText(QString::number(value), QTextCharFormat());
}

// ---- Cell and TableElement ----

void Cell::addElement(const Element &element, Qt::Alignment alignment)
{
    mElements.add(element, alignment);
    if (alignment & Qt::AlignVertical_Mask)
        mVerticalAlignment = alignment & Qt::AlignVertical_Mask;
}

int TableElement::rowCount() const
{
    int rows = 0;
    for (const auto &[position, cell] : mCells)
        rows = qMax(rows, position.first + cell.rowSpan());
    return rows;
}

int TableElement::columnCount() const
{
    int columns = 0;
    for (const auto &[position, cell] : mCells)
        columns = qMax(columns, position.second + cell.columnSpan());
    return columns;
}

std::unique_ptr<Element> TableElement::clone() const
{
    return std::make_unique<TableElement>(*this);
}

static QTextCharFormat::VerticalAlignment cellAlignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignBottom)
        return QTextCharFormat::AlignBottom;
    if (alignment & Qt::AlignVCenter)
        return QTextCharFormat::AlignMiddle;
    return QTextCharFormat::AlignTop;
}

void TableElement::addTo(Flow &flow, Qt::Alignment alignment, const QColor &background) const
{
    if (QTextTable *table = place(flow.openFrame(), flow)) {
        QTextTableFormat format = table->format();
        format.setAlignment(alignment & Qt::AlignHorizontal_Mask);
        if (background.isValid())
            format.setBackground(background);
        table->setFormat(format);
        flow.closeFrame();
    }
}

void TableElement::insert(QTextCursor &cursor, const Flow &flow) const
{
    place(cursor, flow);
}

QTextTable *TableElement::place(QTextCursor &cursor, const Flow &flow) const
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0)
        return nullptr;

    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeaderRowCount(mHeaderRowCount);
    format.setCellPadding(flow.formatLength(mPadding));
    format.setCellSpacing(0);
    format.setBorder(flow.formatLength(TableBorder));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QTextTable *table = cursor.insertTable(rows, columns, format);

    for (const auto &[position, cell] : mCells)
        table->mergeCells(position.first, position.second, cell.rowSpan(), cell.columnSpan());
    for (const auto &[position, cell] : mCells) {
        QTextTableCell textCell = table->cellAt(position.first, position.second);
        // A cell covered by another cell's span shows nothing of its own.
        if (textCell.row() != position.first || textCell.column() != position.second)
            continue;
        QTextTableCellFormat cellFormat = textCell.format().toTableCellFormat();
        cellFormat.setVerticalAlignment(cellAlignment(cell.verticalAlignment()));
        if (cell.background().style() != Qt::NoBrush)
            cellFormat.setBackground(cell.background());
        textCell.setFormat(cellFormat);
        Flow cellFlow(textCell.firstCursorPosition(), flow.page());
        cell.elements().writeTo(cellFlow);
    }

    // On into the paragraph behind the table.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    return table;
}

// ---- Header ----

void Header::addElement(const Element &element, Qt::Alignment alignment)
{
    mElements.add(element, alignment);
}

void Header::addInlineElement(const Element &element)
{
    mElements.addInline(element);
}

void Header::addVariable(Variable variable)
{
    mElements.addInline(VariableElement(variable));
}

// ---- Report ----

static QFont reportFont()
{
    QFont font;
    font.setPointSize(10);
    // Letters stay letters in the printed text: no ligatures.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

Report::Report()
    : mDefaultFont(reportFont())
    , mHeader(mDefaultFont)
    , mFooter(mDefaultFont)
{
}

void Report::addElement(const Element &element, Qt::Alignment alignment, const QColor &background)
{
    mBody.add(element, alignment, background);
}

void Report::setUpPage(QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(PageMargin, PageMargin, PageMargin, PageMargin),
                                      QPageLayout::Millimeter));
}

// A document of the elements, laid out for the device, at the given width.
static std::unique_ptr<QTextDocument> layOut(const ElementList &elements, const QFont &font, QPaintDevice *device,
                                             qreal width, const PageContext &page)
{
    auto document = std::make_unique<QTextDocument>();
    document->documentLayout()->setPaintDevice(device);
    document->documentLayout()->registerHandler(ImageObjectType, new ImageObject(document.get()));
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    document->setTextWidth(width);
    Flow flow(QTextCursor(document.get()), page);
    elements.writeTo(flow);
    return document;
}

// Paper is white whatever the screen's colours: text and rules are drawn in black.
static void draw(QPainter &painter, const QTextDocument &document, const QRectF &clip)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.palette.setColor(QPalette::WindowText, Qt::black);
    // The layout also draws the lines that only touch the clip's edges, the last line of the
    // page before and the first of the page after; they would be invisible but still be text
    // of this page.
    context.clip = clip.adjusted(0, 1, 0, -1);
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// How many device pixels the layout makes of one unit of a length in a text format, measured
// on the document margin.
static qreal devicePixelsPerFormatUnit(QPaintDevice *device)
{
    constexpr qreal probeMargin = 1000;
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(device);
    probe.setDocumentMargin(probeMargin);
    return probe.documentLayout()->blockBoundingRect(probe.begin()).left() / probeMargin;
}

bool Report::print(QPagedPaintDevice *device) const
{
    const int resolution = device->logicalDpiY();
    const QRectF area = device->pageLayout().paintRectPixels(resolution);
    const qreal width = area.width();
    const qreal dotsPerMillimetre = resolution / MillimetresPerInch;
    PageContext page{dotsPerMillimetre, dotsPerMillimetre / devicePixelsPerFormatUnit(device), 1, 1};
    const qreal gap = BandGap * page.dotsPerMillimetre;
    auto band = [&](const Header &header, int pageNumber) {
        page.pageNumber = pageNumber;
        return layOut(header.elements(), header.defaultFont(), device, width, page);
    };

    // The body's page height leaves room for the bands as tall as they are with the largest
    // numbers they show; more pages may make them taller, so measure again until it holds.
    std::unique_ptr<QTextDocument> body = layOut(mBody, mDefaultFont, device, width, page);
    qreal headerHeight = 0;
    qreal bodyHeight = 0;
    for (;;) {
        headerHeight = band(mHeader, page.pageCount)->size().height();
        const qreal footerHeight = band(mFooter, page.pageCount)->size().height();
        bodyHeight = area.height() - headerHeight - footerHeight - 2 * gap;
        body->setPageSize(QSizeF(width, bodyHeight));
        if (body->pageCount() <= page.pageCount)
            break;
        page.pageCount = body->pageCount();
    }

    QPainter painter;
    if (!painter.begin(device))
        return false;
    for (int index = 0; index < page.pageCount; ++index) {
        if (index > 0)
            device->newPage();
        const auto header = band(mHeader, index + 1);
        draw(painter, *header, QRectF(0, 0, width, header->size().height()));

        painter.save();
        painter.translate(0, headerHeight + gap - index * bodyHeight);
        draw(painter, *body, QRectF(0, index * bodyHeight, width, bodyHeight));
        painter.restore();

        const auto footer = band(mFooter, index + 1);
        const qreal footerHeight = footer->size().height();
        painter.save();
        painter.translate(0, area.height() - footerHeight);
        draw(painter, *footer, QRectF(0, 0, width, footerHeight));
        painter.restore();
    }
    return painter.end();
}

} // namespace Printout

#include "printout.moc"
