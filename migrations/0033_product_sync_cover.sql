ALTER TABLE product_catalog ADD COLUMN cover_image_position INTEGER CHECK (cover_image_position >= -1);
