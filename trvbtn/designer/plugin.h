// The Qt Designer plugin: the picture button in the widget box, described from the
// library's own class records (BITBTNINFO), its style edited in the library's style
// dialog from the button's task menu, its missing pictures taken from the form's
// resources (files named <n>.bmp).
#pragma once

#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionFactory>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

class QAction;
class ZuzOzizor;

class TrvButtonPlugin : public QObject, public QDesignerCustomWidgetInterface {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.QDesignerCustomWidgetInterface")
  Q_INTERFACES(QDesignerCustomWidgetInterface)

 public:
  explicit TrvButtonPlugin(QObject* parent = nullptr);

  QString name() const override;  // the class: "ZuzOzizor"
  QString group() const override;
  QString toolTip() const override;  // "Trv Button"
  QString whatsThis() const override;
  QString includeFile() const override;
  QIcon icon() const override;  // the toolbox picture
  bool isContainer() const override { return false; }
  QWidget* createWidget(QWidget* parent) override;
  bool isInitialized() const override { return initialized_; }
  void initialize(QDesignerFormEditorInterface* core) override;
  QString domXml() const override;  // displayed as "Trv Button", the default size

 private:
  bool initialized_ = false;
};

// "Edit Style..." on a placed button: the library's style dialog.
class TrvButtonTaskMenu : public QObject, public QDesignerTaskMenuExtension {
  Q_OBJECT
  Q_INTERFACES(QDesignerTaskMenuExtension)

 public:
  TrvButtonTaskMenu(ZuzOzizor* button, QObject* parent);

  QAction* preferredEditAction() const override;
  QList<QAction*> taskActions() const override;

 private:
  void editStyle();

  ZuzOzizor* button_;
  QAction* edit_;
};

class TrvButtonTaskMenuFactory : public QExtensionFactory {
  Q_OBJECT

 public:
  explicit TrvButtonTaskMenuFactory(QExtensionManager* parent = nullptr);

 protected:
  QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;
};
