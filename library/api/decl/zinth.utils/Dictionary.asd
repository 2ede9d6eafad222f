@include("api/utils/DictionaryObject.h");
// A dynamic object whose properties may be named by objects, matched by identity.
@init(classes)
script {
package zinth.utils {
    [native(cls="DictionaryClass", instance="DictionaryObject", methods="auto")]
    @index(145)
    public dynamic class Dictionary {
        public function Dictionary(weakKeys:Boolean = false);
        private native function init(weakKeys:Boolean):void;
    }
}
}
