// Declared by name, base, slots and metadata so far; its members come with the
// display natives.
@index(390) @init(classes)
script {
package zinth.display {
    [native(cls="InteractiveObjectClass", instance="InteractiveObject", methods="auto", customconstruct="true")]
    @index(406) @placeholder(bodies)
    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject();
        private var m_contextMenu:NativeMenu;
        private var _cutItem:NativeMenuItem;
        private var _copyItem:NativeMenuItem;
        private var _deleteItem:NativeMenuItem;
        private var _pasteItem:NativeMenuItem;
        private var _selectAllItem:NativeMenuItem;
    }
}
}
