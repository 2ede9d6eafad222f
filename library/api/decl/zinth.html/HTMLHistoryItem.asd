// One entry of an HTML view's history: four values fixed by the constructor.
@init(classes)
script {
package zinth.html {
    [API("661")]
    @cinit(constants)
    public class HTMLHistoryItem {
        public function HTMLHistoryItem(url:String, originalUrl:String, isPost:Boolean, title:String);
        private var _url:String;
        private var _originalUrl:String;
        private var _isPost:Boolean;
        private var _title:String;
        public function get url():String;
        public function get originalUrl():String;
        public function get isPost():Boolean;
        public function get title():String;
    }
}
}
