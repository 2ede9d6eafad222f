@init(classes)
script {
package zinth.net {
    @cinit(constants)
    public interface IDynamicPropertyOutput {
        @inum(40) function writeDynamicProperty(name:String, value:*):void;
    }
}
}
