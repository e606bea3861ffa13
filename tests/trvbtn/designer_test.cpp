// The Qt Designer plugin, loaded as Designer loads it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPluginLoader>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <cstdlib>
#include <memory>

#include "trvbtn/trvbtn.h"

namespace {

// The static loader makes both tests share one plugin instance. A failed load is reported here
// without stopping the test, and the cast of null gives null, so callers must check the result.
QDesignerCustomWidgetInterface* Plugin() {
  static QPluginLoader loader(QStringLiteral(TRVBTN_DESIGNER_PLUGIN));
  QObject* instance = loader.instance();
  EXPECT_NE(instance, nullptr) << loader.errorString().toStdString();
  return qobject_cast<QDesignerCustomWidgetInterface*>(instance);
}

TEST(DesignerPlugin, DescribesTheButtonFromTheLibrarysRecords) {
  QDesignerCustomWidgetInterface* p = Plugin();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name(), "ZuzOzizor");
  EXPECT_EQ(p->toolTip(), "Trv Button");
  EXPECT_EQ(p->includeFile(), "trvbtn/trvbtn.h");
  EXPECT_FALSE(p->isContainer());
  EXPECT_FALSE(p->icon().pixmap(24, 24).isNull());

  QXmlStreamReader xml(p->domXml());
  QString displayName, widgetClass, width, height;
  while (!xml.atEnd()) {
    // Only start tags matter. The width and height texts are read by readElementText, which also
    // moves the reader past their end tags.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"ui") displayName = xml.attributes().value("displayname").toString();
    else if (xml.name() == u"widget") widgetClass = xml.attributes().value("class").toString();
    else if (xml.name() == u"width") width = xml.readElementText();
    else if (xml.name() == u"height") height = xml.readElementText();
  }
  // Malformed XML also ends the loop above, so without this check it would pass for a normal end.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(displayName, "Trv Button");
  EXPECT_EQ(widgetClass, "ZuzOzizor");
  EXPECT_EQ(width, "16");
  EXPECT_EQ(height, "16");

  QWidget form;
  // Declared after the form and so destroyed first; the button then leaves its parent's child list
  // and is not deleted twice.
  std::unique_ptr<QWidget> w(p->createWidget(&form));
  auto* b = qobject_cast<ZuzOzizor*>(w.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parentWidget(), &form);
  EXPECT_EQ(b->windowStyle(), trvbtn::WS_TABSTOP);
  // The XML offers 16x16, but the button sets its own size, picture plus margin.
  EXPECT_EQ(b->size(), QSize(18, 18));
}

TEST(DesignerPlugin, EditsTheStyleFromTheTaskMenuAndReadsTheFormsBitmaps) {
  QDesignerCustomWidgetInterface* p = Plugin();
  ASSERT_NE(p, nullptr);
  // A minimal form editor that offers just an extension manager, where the plugin's task menu can
  // be found.
  struct Core : QDesignerFormEditorInterface {
    Core() { setExtensionManager(new QExtensionManager(this)); }
  } core;
  p->initialize(&core);
  ASSERT_TRUE(p->isInitialized());

  // The form's resources hold pictures/3097.bmp, a 6x4 green file.
  const QImage fromForm = LoadBitmapRW("3097");
  EXPECT_EQ(fromForm.size(), QSize(6, 4));
  EXPECT_EQ(fromForm.pixel(0, 0), qRgb(0, 255, 0));

  QWidget form;
  std::unique_ptr<QWidget> w(p->createWidget(&form));
  auto* b = qobject_cast<ZuzOzizor*>(w.get());
  ASSERT_NE(b, nullptr);
  // Gives null when no registered factory serves this object, so initialize has to run before this
  // lookup.
  auto* menu = qt_extension<QDesignerTaskMenuExtension*>(core.extensionManager(), b);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->taskActions().size(), 1);
  QAction* edit = menu->preferredEditAction();
  ASSERT_NE(edit, nullptr);

  QTimer poll;
  // Triggering the action blocks while the modal dialog is open, so the dialog has to be filled in
  // from a timer that is already running.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<BITBTNSTYLEDLG*>(QApplication::activeModalWidget());
    if (!d) return;
    // Stopped before the clicks so that a further tick cannot fill in the dialog again.
    poll.stop();
    qobject_cast<QLineEdit*>(d->item(100))->setText("RIGHT");
    qobject_cast<QLineEdit*>(d->item(101))->setText("16");
    QTest::mouseClick(d->item(105), Qt::LeftButton);
    QTest::mouseClick(d->item(1), Qt::LeftButton);
  });
  poll.start(10);
  edit->trigger();
  EXPECT_EQ(b->text(), "RIGHT");
  EXPECT_EQ(b->controlId(), 16);
  EXPECT_EQ(b->windowStyle(), 0x10010001u);
  // The low five bits of 0x10010001 are 1, which makes this a default button.
  EXPECT_EQ(b->dialogCode(), 0x2010);
  // The new id 16 leads to 1000 + 16, so the edit must also reload the pictures and not just store
  // the number.
  EXPECT_EQ(b->picture(ZuzOzizor::Normal), QImage(":/trvbtn/1016.png"));
  // The caller owns the returned block and releases it with free, so the library has to allocate
  // it with malloc or a relative.
  std::free(LISTCLASSES("test", 0x0100, nullptr, nullptr));
}

}  // namespace
