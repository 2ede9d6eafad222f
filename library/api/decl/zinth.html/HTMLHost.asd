// The receiver of a page's window operations; with no HTML engine every
// member is inert.
@init(classes)
script {
package zinth.html {
    import zinth.geom.Rectangle;

    @cinit(constants)
    public class HTMLHost {
        public function HTMLHost(defaultBehaviors:Boolean = true);
        public function get htmlLoader():HTMLLoader;
        public function get windowRect():Rectangle;
        public function set windowRect(value:Rectangle):void;
        public function windowFocus():void;
        public function windowBlur():void;
        public function updateLocation(locationURL:String):void;
        public function updateStatus(status:String):void;
        public function updateTitle(title:String):void;
        public function createWindow(windowCreateOptions:HTMLWindowCreateOptions):HTMLLoader;
        public function windowClose():void;
    }
}
}
